// explicit_brep_library.h: initialisation of the module of the explicit modeler of
// boundary representations.
//
//   ExplicitBRepLibrary::initialize();   // once, before using the module; safe to repeat
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class ExplicitBRepLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
