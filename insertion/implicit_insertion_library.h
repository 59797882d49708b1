// implicit_insertion_library.h: entry point of lithra_insertion.
//
//   lithra::ImplicitInsertionLibrary::initialize();   // once, before any inserter
//
// initialize() registers the module's singleton with the platform under the
// name "ImplicitInsertion" and has the platform bring up, in a fixed order,
// every platform and closed module the inserters call. It is safe to call
// several times and from several threads. lithra_insertion does not bring up
// lithra_implicitation: the two modules are independent.
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class ImplicitInsertionLibrary : public Library {
public:
    ImplicitInsertionLibrary() = default;
    ~ImplicitInsertionLibrary() override = default;

    // initialize propagates any module initialiser's exception; the singleton
    // stays registered and a later call tries the failed steps again.
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
