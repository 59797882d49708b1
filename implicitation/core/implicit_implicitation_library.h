// implicit_implicitation_library.h: entry point of lithra_implicitation.
//
//   lithra::ImplicitImplicitationLibrary::initialize();   // once, before any other class
//
// initialize() registers the module's singleton with the platform and has the
// platform bring up, in a fixed order, every platform and closed module this
// library calls. It is safe to call several times and from several threads.
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class ImplicitImplicitationLibrary : public Library {
public:
    ImplicitImplicitationLibrary() = default;
    ~ImplicitImplicitationLibrary() override = default;

    // initialize propagates any module initialiser's exception; the singleton
    // stays registered and a later call tries the failed steps again.
    static void initialize();

private:
    void do_initialize() override;
};

// CommonCoreLibrary holds the registry entry "CommonCore" that this module
// provides; it has nothing to set up.
class CommonCoreLibrary : public Library {
public:
    CommonCoreLibrary() = default;
    ~CommonCoreLibrary() override = default;

private:
    void do_initialize() override {}
};

}  // namespace lithra
