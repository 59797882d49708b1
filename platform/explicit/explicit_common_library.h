// explicit_common_library.h: initialisation of the module of shared tools of the explicit
// modelers: metric, median distance, background solid builder.
//
//   ExplicitCommonLibrary::initialize();   // once, before using the module; safe to
//   repeat
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class ExplicitCommonLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
