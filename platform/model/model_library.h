// model_library.h: initialisation of the module of models made of components with meshes:
// sections, boundary representations.
//
//   QuarzelModelLibrary::initialize();   // once, before using the module; safe to repeat
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class QuarzelModelLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
