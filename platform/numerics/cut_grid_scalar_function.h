// cut_grid_scalar_function.h: the field stored on a cut grid's value nodes,
// evaluated inside one duplicate of a cell.
//
//   CutGridScalarFunction<2> field(cut_grid);
//   if (auto value = field.value(point, cell, duplicate)) { ... }
//
// value() interpolates bilinearly the four corner nodes of the duplicate. It
// is empty when the cell or the duplicate is inactive, when the point lies
// outside the cell's closed rectangle or outside the duplicate (the grid's
// cell_duplicate_index by point does not list it), or when a corner node has
// no value.
#pragma once

#include <absl/types/optional.h>

#include "platform/numerics/cut_grid.h"

namespace lithra {

template <index_t dimension>
class CutGridScalarFunction;

template <>
class CutGridScalarFunction<2> {
public:
    // grid must outlive the function.
    explicit CutGridScalarFunction(const CutGrid<2>& grid) : grid_(grid) {}

    absl::optional<double> value(const Point<2>& point, const CellIndices<2>& cell,
                                 index_t duplicate) const;

private:
    const CutGrid<2>& grid_;
};

}  // namespace lithra
