// numerics_scalar_function_library.h: initialisation of the scalar-function
// module of the numerics component (computation grids, cut grids, data
// constraints, curvature-minimisation solvers).
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class NumericsScalarFunctionLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
