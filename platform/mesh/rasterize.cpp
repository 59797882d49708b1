#include "platform/mesh/rasterize.h"

#include <algorithm>
#include <cmath>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/orientation.h"

namespace lithra {

namespace {

// SegmentWalk decides, for one segment p -> q, which cells it meets. By the
// separating axis theorem a closed segment and a closed rectangle are
// disjoint exactly when their extents are disjoint along axis 0 or axis 1,
// or when the four corners lie strictly on one side of the segment's line.
// The walk only visits cells within the segment's extents (`columns`,
// `rows`), so there the line test alone decides.
class SegmentWalk {
public:
    // Which side of the line a whole cell lies on; `straddles` when the line
    // meets it (always, for a zero-length segment, which has no line).
    enum struct CellSide { negative, straddles, positive };

    SegmentWalk(const Grid<2>& grid, const Point<2>& p, const Point<2>& q,
                std::array<index_t, 2> columns, std::array<index_t, 2> rows)
        : grid_(grid), p_(p), q_(q), columns_(columns), rows_(rows) {}

    CellSide cell_side(index_t column, index_t row) const {
        bool has_positive = false;
        bool has_negative = false;
        for (const index_t line_x : {column, column + 1}) {
            for (const index_t line_y : {row, row + 1}) {
                const Point<2> corner{{grid_.grid_line_position(0, line_x),
                                       grid_.grid_line_position(1, line_y)}};
                switch (orientation_2d(p_, q_, corner)) {
                    case Side::positive:
                        has_positive = true;
                        break;
                    case Side::negative:
                        has_negative = true;
                        break;
                    case Side::zero:
                        return CellSide::straddles;
                }
                if (has_positive && has_negative) {
                    return CellSide::straddles;
                }
            }
        }
        return has_positive ? CellSide::positive : CellSide::negative;
    }

    bool meets(index_t column, index_t row) const {
        return cell_side(column, row) == CellSide::straddles;
    }

    // first_met_in_line: along a line of cells cell(k), k in [first, last],
    // the lowest k whose cell the segment meets. Along a row or a column of
    // cells the sides run (one side)*, straddles*, (other side)*, because the
    // orientation of a point moving along a grid line changes sign at most
    // once; so a bisection on "still on the first cell's side" finds it.
    template <typename CellAt>
    absl::optional<index_t> first_met_in_line(index_t first, index_t last,
                                              CellAt cell_at) const {
        const CellSide first_side = side_at(cell_at(first));
        if (first_side == CellSide::straddles) {
            return first;
        }
        if (side_at(cell_at(last)) == first_side) {
            return absl::nullopt;
        }
        index_t low = first;  // on first_side
        index_t high = last;  // not on first_side
        while (high - low > 1) {
            const index_t middle = low + (high - low) / 2;
            if (side_at(cell_at(middle)) == first_side) {
                low = middle;
            } else {
                high = middle;
            }
        }
        if (side_at(cell_at(high)) != CellSide::straddles) {
            return absl::nullopt;
        }
        return high;
    }

    // entry_cell: a cell met by the segment in the lowest column met, when p
    // (the end with the lowest axis-0 coordinate) lies outside the grid. The
    // part of the segment inside the grid then starts at a point E of the
    // grid's border, and E has the lowest axis-0 coordinate of that part:
    // the lowest column met is the lowest column met among the border rows
    // and columns of cells, where a bisection finds it.
    absl::optional<CellIndices<2>> entry_cell() const {
        const index_t last_column = grid_.nb_cells_in_direction(0) - 1;
        const index_t last_row = grid_.nb_cells_in_direction(1) - 1;
        absl::optional<CellIndices<2>> best;
        const auto keep = [&](index_t column, index_t row) {
            if (!best || column < (*best)[0]) {
                best = CellIndices<2>{{column, row}};
            }
        };
        for (const index_t column : {index_t{0}, last_column}) {
            if (column < columns_[0] || column > columns_[1]) {
                continue;
            }
            const auto row = first_met_in_line(rows_[0], rows_[1], [&](index_t k) {
                return CellIndices<2>{{column, k}};
            });
            if (row) {
                keep(column, *row);
            }
        }
        for (const index_t row : {index_t{0}, last_row}) {
            if (row < rows_[0] || row > rows_[1]) {
                continue;
            }
            const auto column =
                first_met_in_line(columns_[0], columns_[1], [&](index_t k) {
                    return CellIndices<2>{{k, row}};
                });
            if (column) {
                keep(*column, row);
            }
        }
        return best;
    }

private:
    CellSide side_at(const CellIndices<2>& cell) const {
        return cell_side(cell[0], cell[1]);
    }

    const Grid<2>& grid_;
    Point<2> p_;
    Point<2> q_;
    std::array<index_t, 2> columns_;
    std::array<index_t, 2> rows_;
};

}  // namespace

template <>
std::vector<CellIndices<2>> conservative_rasterize_segment<2>(const Grid<2>& grid,
                                                              const Segment<2>& segment) {
    for (const auto& vertex : segment.vertices()) {
        if (!std::isfinite(vertex.value(0)) || !std::isfinite(vertex.value(1))) {
            throw QuarzelException(
                "[conservative_rasterize_segment] A segment vertex has a coordinate that "
                "is "
                "not finite.");
        }
    }
    // p is the end with the lowest axis-0 coordinate (then axis 1), so that
    // the walk goes through the columns upwards.
    Point<2> p = segment.vertex(0);
    Point<2> q = segment.vertex(1);
    if (q < p) {
        std::swap(p, q);
    }
    const auto columns = grid.cell_range_in_direction(0, p.value(0), q.value(0));
    const auto rows = grid.cell_range_in_direction(1, std::min(p.value(1), q.value(1)),
                                                   std::max(p.value(1), q.value(1)));
    if (!columns || !rows) {
        return {};
    }
    const SegmentWalk walk{grid, p, q, *columns, *rows};

    CellIndices<2> start;
    if (grid.contains(p)) {
        // The first cell containing p lies in the lowest column that any
        // point of the segment reaches.
        start = grid.cells(p).front();
    } else if (const auto entry = walk.entry_cell()) {
        start = *entry;
    } else {
        return {};
    }

    // Column by column. In column i the cells met form one run of rows
    // around `start[1]`. When the segment goes on into column i + 1 it
    // crosses the grid line between them at a point P, the highest point of
    // its part in column i if it rises (the lowest if it falls); the top
    // (bottom) row of the run contains P, so the cell beside it in column
    // i + 1 is met and starts the next run. A column whose starting cell is
    // not met means the segment has left the grid.
    const bool rises = q.value(1) >= p.value(1);
    std::vector<CellIndices<2>> result;
    index_t column = start[0];
    index_t row = start[1];
    while (true) {
        index_t low = row;
        while (low > (*rows)[0] && walk.meets(column, low - 1)) {
            --low;
        }
        index_t high = row;
        while (high < (*rows)[1] && walk.meets(column, high + 1)) {
            ++high;
        }
        for (index_t r = low; r <= high; ++r) {
            result.push_back(CellIndices<2>{{column, r}});
        }
        if (column == (*columns)[1]) {
            break;
        }
        ++column;
        row = rises ? high : low;
        if (!walk.meets(column, row)) {
            break;
        }
    }
    return result;
}

}  // namespace lithra
