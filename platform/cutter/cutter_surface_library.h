// cutter_surface_library.h: initialisation of the module of walks through triangulated
// surfaces.
//
//   CommonCutterSurfaceLibrary::initialize();   // once, before using the module; safe to
//   repeat
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class CommonCutterSurfaceLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
