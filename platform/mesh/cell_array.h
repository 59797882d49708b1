// cell_array.h: the cells of a regular grid as an array, with their numbering,
// their neighbours along each axis and their attributes.
//
//   const CellArray<2>& cells = grid;
//   CellIndices<2> cell{{3, 1}};
//   index_t c = cells.cell_index(cell);          // 3 + 1 * nb_cells_in_direction(0)
//   if (auto right = cells.next_cell(cell, 0)) { ... }  // (4, 1), if it exists
//
// A cell is addressed by its indices, one per axis, axis 0 first. Its linear
// index runs axis 0 fastest: cell (i, j, k) is i + n0 * (j + n1 * k). The
// layout is fixed here; derived grids may renumber (the numbering operations
// are virtual), and the neighbour queries below work on indices and so do
// not depend on it.
//
// Every operation taking a cell or an axis throws QuarzelException when it is
// out of range, and changes nothing.
#pragma once

#include <array>

#include <absl/types/optional.h>

#include "platform/basic/attribute_manager.h"
#include "platform/basic/common.h"

namespace lithra {

// CellIndices: one index per axis, axis 0 first.
template <index_t dimension>
using CellIndices = std::array<index_t, dimension>;

template <index_t dimension>
class CellArray {
public:
    using CellIndices = lithra::CellIndices<dimension>;

    // Forbids copy: the derived grids carry attributes; they offer clone().
    CellArray(const CellArray&) = delete;
    CellArray& operator=(const CellArray&) = delete;
    virtual ~CellArray();

    index_t nb_cells() const { return nb_cells_; }
    index_t nb_cells_in_direction(local_index_t axis) const;

    // cell_index: linear index of the cell (see the banner).
    virtual index_t cell_index(const CellIndices& cell) const = 0;
    // cell_indices: inverse of cell_index; throws if index >= nb_cells().
    virtual CellIndices cell_indices(index_t index) const = 0;

    // is_cell_on_border: true when the cell is first or last along some axis.
    bool is_cell_on_border(const CellIndices& cell) const;
    // next_cell / previous_cell: the neighbour one step up / down along axis,
    // empty past the grid's last / first cell.
    absl::optional<CellIndices> next_cell(const CellIndices& cell,
                                          local_index_t axis) const;
    absl::optional<CellIndices> previous_cell(const CellIndices& cell,
                                              local_index_t axis) const;

    // cell_attribute_manager: one element per cell, indexed by cell_index.
    // Handed out from const: attributes are data carried by the grid.
    virtual AttributeManager& cell_attribute_manager() const = 0;

protected:
    // cells_number: number of cells along each axis. Throws when a count is
    // zero or the total exceeds 2^32 - 2 (cells are numbered by index_t).
    explicit CellArray(const std::array<index_t, dimension>& cells_number);
    CellArray(CellArray&& other);
    CellArray& operator=(CellArray&& other);

    // Helpers for the numbering overrides: the default layout, and the range
    // checks with the caller's name in the message.
    index_t default_cell_index(const CellIndices& cell) const;
    CellIndices default_cell_indices(index_t index) const;
    void check_cell(const CellIndices& cell, const char* operation) const;
    void check_axis(local_index_t axis, const char* operation) const;

private:
    std::array<index_t, dimension> cells_number_;
    index_t nb_cells_;
};

extern template class CellArray<2>;
extern template class CellArray<3>;

}  // namespace lithra
