// background_solid_library.h: initialisation of the module of background tetrahedral
// solids with macro information, their inserter and painter.
//
//   BackgroundSolidLibrary::initialize();   // once, before using the module; safe to
//   repeat
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class BackgroundSolidLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
