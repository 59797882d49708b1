// background_surface_library.h: initialisation of the module of background triangulated
// surfaces with macro information, their inserter.
//
//   BackgroundSurfaceLibrary::initialize();   // once, before using the module; safe to
//   repeat
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class BackgroundSurfaceLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
