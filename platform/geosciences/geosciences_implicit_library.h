// geosciences_implicit_library.h: initialisation of the module of geological models:
// cross-sections, structural models, horizons stacks, implicit and stratigraphic models.
//
//   GeosciencesImplicitLibrary::initialize();   // once, before using the module; safe to
//   repeat
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class GeosciencesImplicitLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
