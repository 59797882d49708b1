// bindings.h: the parts of the Python extension, each adding its classes to
// the module.
#pragma once

#include <pybind11/pybind11.h>

#include "platform/basic/progress.h"

namespace lithra {
namespace python {

void bind_cross_section(pybind11::module_& module);
void bind_structural_model(pybind11::module_& module);

}  // namespace python
}  // namespace lithra
