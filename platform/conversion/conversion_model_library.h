// conversion_model_library.h: initialisation of the module of conversion of tetrahedral
// solids into boundary representations.
//
//   ConversionModelLibrary::initialize();   // once, before using the module; safe to
//   repeat
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class ConversionModelLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
