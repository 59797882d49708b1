// cutter_solid_library.h: initialisation of the module of walks through tetrahedral
// solids (solid paths).
//
//   CommonCutterSolidLibrary::initialize();   // once, before using the module; safe to
//   repeat
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class CommonCutterSolidLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
