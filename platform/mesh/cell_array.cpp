/*
 * Implements the dimension-independent part of a regular cell grid. The constructor validates the
 * counts along each axis and caches their product. The range checks build messages that name the
 * calling operation. The default layout, with axis 0 fastest, is offered to derived grids for
 * their virtual numbering. Neighbour and border queries work on the indices along each axis once
 * those checks pass, and only dimensions 2 and 3 are instantiated.
 */
#include "platform/mesh/cell_array.h"

#include <cstdint>

#include "platform/basic/quarzel_exception.h"

namespace lithra {

namespace {

// The largest element count: NO_ID and one spare value stay free.
constexpr std::uint64_t MAX_NB_ELEMENTS = std::uint64_t{NO_ID} - 1;

}  // namespace

template <index_t dimension>
CellArray<dimension>::CellArray(const std::array<index_t, dimension>& cells_number)
    : cells_number_(cells_number) {
    // The product is accumulated in 64 bits and tested after each axis, so an oversized grid is
    // refused before the count is narrowed to index_t.
    std::uint64_t total = 1;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        // A zero count is refused before it is multiplied in, since it would leave a grid with no
        // cells.
        if (cells_number[axis] == 0) {
            throw QuarzelException(
                "[CellArray::CellArray] The number of cells along axis ", axis,
                " is zero.");
        }
        // The running product stays below 2^33 before each step, so it
        // cannot overflow 64 bits.
        total *= cells_number[axis];
        if (total > MAX_NB_ELEMENTS) {
            throw QuarzelException(
                "[CellArray::CellArray] The grid would have more than ", MAX_NB_ELEMENTS,
                " cells.");
        }
    }
    nb_cells_ = static_cast<index_t>(total);
}

template <index_t dimension>
CellArray<dimension>::~CellArray() = default;

template <index_t dimension>
CellArray<dimension>::CellArray(CellArray&& other) = default;

template <index_t dimension>
CellArray<dimension>& CellArray<dimension>::operator=(CellArray&& other) = default;

template <index_t dimension>
index_t CellArray<dimension>::nb_cells_in_direction(local_index_t axis) const {
    check_axis(axis, "nb_cells_in_direction");
    return cells_number_[axis];
}

template <index_t dimension>
void CellArray<dimension>::check_axis(local_index_t axis, const char* operation) const {
    if (axis >= dimension) {
        throw QuarzelException("[CellArray::", operation, "] Axis ", axis,
                               " does not exist in dimension ", dimension, ".");
    }
}

template <index_t dimension>
void CellArray<dimension>::check_cell(const CellIndices& cell,
                                      const char* operation) const {
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        if (cell[axis] >= cells_number_[axis]) {
            throw QuarzelException("[CellArray::", operation, "] Cell index ", cell[axis],
                                   " along axis ", axis, " is out of range (",
                                   cells_number_[axis], " cells).");
        }
    }
}

template <index_t dimension>
index_t CellArray<dimension>::default_cell_index(const CellIndices& cell) const {
    check_cell(cell, "cell_index");
    // This evaluates the index in Horner form from the last axis down. For 3 x 4 cells, cell (2,
    // 1) gives 1 * 3 + 2 = 5; for 2 x 3 x 4 cells, cell (1, 2, 3) gives (3 * 3 + 2) * 2 + 1 = 23.
    index_t index = cell[dimension - 1];
    // The condition tests before it decrements, so the body sees axes dimension - 2 down to 0, and
    // the unsigned axis never wraps into the body.
    for (local_index_t axis = dimension - 1; axis-- > 0;) {
        index = index * cells_number_[axis] + cell[axis];
    }
    return index;
}

template <index_t dimension>
typename CellArray<dimension>::CellIndices CellArray<dimension>::default_cell_indices(
    index_t index) const {
    if (index >= nb_cells_) {
        throw QuarzelException("[CellArray::cell_indices] Cell ", index,
                               " is out of range (", nb_cells_, " cells).");
    }
    CellIndices cell;
    // Indices are peeled off axis 0 first, by remainder and then quotient. In a 3 x 4 grid, 5
    // gives 5 % 3 = 2, then 5 / 3 = 1 and 1 % 4 = 1, so the cell is (2, 1).
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        cell[axis] = index % cells_number_[axis];
        index /= cells_number_[axis];
    }
    return cell;
}

template <index_t dimension>
bool CellArray<dimension>::is_cell_on_border(const CellIndices& cell) const {
    check_cell(cell, "is_cell_on_border");
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        // An axis with a single cell has index 0 as both its first and last, so every cell of such
        // a grid counts as on the border.
        if (cell[axis] == 0 || cell[axis] + 1 == cells_number_[axis]) {
            return true;
        }
    }
    return false;
}

template <index_t dimension>
absl::optional<typename CellArray<dimension>::CellIndices>
CellArray<dimension>::next_cell(const CellIndices& cell, local_index_t axis) const {
    // The axis is checked before cell[axis] is read, so a bad axis throws instead of indexing past
    // the array.
    check_axis(axis, "next_cell");
    check_cell(cell, "next_cell");
    if (cell[axis] + 1 == cells_number_[axis]) {
        return absl::nullopt;
    }
    CellIndices next = cell;
    ++next[axis];
    return next;
}

template <index_t dimension>
absl::optional<typename CellArray<dimension>::CellIndices>
CellArray<dimension>::previous_cell(const CellIndices& cell, local_index_t axis) const {
    check_axis(axis, "previous_cell");
    check_cell(cell, "previous_cell");
    if (cell[axis] == 0) {
        return absl::nullopt;
    }
    CellIndices previous = cell;
    --previous[axis];
    return previous;
}

// These explicit instantiations match the extern declarations in the header; no other dimension is
// built.
template class CellArray<2>;
template class CellArray<3>;

}  // namespace lithra
