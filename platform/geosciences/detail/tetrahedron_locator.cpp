/*
 * Finds the tetrahedra of a solid mesh that contain a point, each with the point's position code.
 * The constructor first tries to recognise the mesh as the tetrahedral image of an axis-aligned
 * grid. If that succeeds, no tetrahedra are stored, and each query finds its candidate cells by
 * binary search on the grid lines. Otherwise the tetrahedra are copied, and a box tree over their
 * bounding boxes gives the candidates. Every candidate is tested with point_tetrahedron_position,
 * and both paths return hits sorted by tetrahedron index.
 */
#include "platform/geosciences/detail/tetrahedron_locator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/geometry/point_position.h"

namespace lithra {
namespace detail {
namespace {

std::vector<Tetrahedron> tetrahedra_of(const SolidMesh<3>& mesh) {
    std::vector<Tetrahedron> tetrahedra;
    tetrahedra.reserve(mesh.nb_polyhedra());
    for (index_t t = 0; t < mesh.nb_polyhedra(); ++t) {
        const auto vertices = mesh.polyhedron_vertices(t);
        tetrahedra.emplace_back(mesh.point(vertices[0]), mesh.point(vertices[1]),
                                mesh.point(vertices[2]), mesh.point(vertices[3]));
    }
    return tetrahedra;
}

std::vector<BoundingBox<3>> boxes_of(const std::vector<Tetrahedron>& tetrahedra) {
    std::vector<BoundingBox<3>> boxes(tetrahedra.size());
    for (std::size_t t = 0; t < tetrahedra.size(); ++t) {
        // Box t bounds tetrahedron t, so the indices the tree reports are tetrahedron indices.
        for (const auto& point : tetrahedra[t].vertices())
            boxes[t].add_point(point);
    }
    return boxes;
}

// The six tetrahedra of a grid cell, as corner numbers (bit a: +1 along
// axis a), in the order the grid conversion creates them.
constexpr local_index_t cell_tetrahedra[6][4] = {{0, 1, 3, 7}, {0, 5, 1, 7},
                                                 {0, 3, 2, 7}, {0, 2, 6, 7},
                                                 {0, 4, 5, 7}, {0, 6, 4, 7}};

// cell_range: the cells [first, last] of one axis whose closed extent
// [lines[i], lines[i + 1]] holds the value, with the closed-box test of the
// box tree; empty when first > last.
std::array<index_t, 2> cell_range(const std::vector<double>& lines, double value) {
    // One cell fewer than lines. The grid path only calls this with at least two lines.
    const auto nb_cells = static_cast<index_t>(lines.size() - 1);
    if (std::isnan(value)) {
        // No comparison with NaN is true: the box test accepts every cell.
        return {0, nb_cells - 1};
    }
    // Cells i with !(value > lines[i + 1]) and !(value < lines[i]).
    const auto low = static_cast<index_t>(
        std::lower_bound(lines.begin() + 1, lines.end(), value) - (lines.begin() + 1));
    // For lines {0, 1, 2, 3} and value 1: low is 0, past is 2, and the result is {0, 1}, because
    // cells 0 and 1 both touch 1. For value 3.5: low is 3, past is 3, and the result is {3, 2},
    // which is empty.
    const auto past = static_cast<index_t>(
        std::upper_bound(lines.begin(), lines.end() - 1, value) - lines.begin());
    // A value below the first line gives past 0. The empty range is returned here so that past - 1
    // is never formed from 0.
    if (past == 0)
        return {1, 0};
    return {low, past - 1};
}

}  // namespace

std::unique_ptr<TetrahedronLocator::GridImage> TetrahedronLocator::recognise_grid_image(
    const SolidMesh<3>& mesh) {
    const index_t nb_polyhedra = mesh.nb_polyhedra();
    const index_t nb_vertices = mesh.nb_vertices();
    // Six tetrahedra per cell, so any other count rules out a grid.
    if (nb_polyhedra == 0 || nb_polyhedra % 6 != 0)
        return nullptr;
    // The first cell's first tetrahedron gives the vertex strides.
    const auto first = mesh.polyhedron_vertices(0);
    if (first.size() != 4 || first[0] != 0 || first[1] != 1 || first[2] <= 1 ||
        first[3] <= first[2]) {
        return nullptr;
    }
    // The first tetrahedron uses corners 0, 1, 3 and 7, that is vertices 0, 1, 1 + nx and 1 + nx +
    // layer. With nx 3 and ny 2 it reads {0, 1, 4, 10}, so nx is 3, layer is 6 and ny is 2.
    const index_t nx = first[2] - 1;
    const index_t layer = first[3] - first[2];
    if (nx < 2 || layer % nx != 0)
        return nullptr;
    const index_t ny = layer / nx;
    if (ny < 2 || nb_vertices % layer != 0)
        return nullptr;
    const index_t nz = nb_vertices / layer;
    // The product is computed in 64 bits so that a large grid cannot overflow. For example, 3 × 2
    // × 2 vertices give 2 cells and 12 tetrahedra.
    if (nz < 2 ||
        std::uint64_t{nx - 1} * (ny - 1) * (nz - 1) * 6 != std::uint64_t{nb_polyhedra}) {
        return nullptr;
    }
    // Every tetrahedron where the grid conversion puts it.
    index_t t = 0;
    for (index_t k = 0; k + 1 < nz; ++k) {
        for (index_t j = 0; j + 1 < ny; ++j) {
            for (index_t i = 0; i + 1 < nx; ++i) {
                const index_t base = i + nx * (j + ny * k);
                std::array<index_t, 8> corner;
                for (local_index_t q = 0; q < 8; ++q)
                    corner[q] = base + (q & 1) + nx * ((q >> 1) & 1) + layer * (q >> 2);
                for (const auto& locals : cell_tetrahedra) {
                    const auto vertices = mesh.polyhedron_vertices(t++);
                    if (vertices.size() != 4)
                        return nullptr;
                    for (local_index_t k4 = 0; k4 < 4; ++k4) {
                        if (vertices[k4] != corner[locals[k4]])
                            return nullptr;
                    }
                }
            }
        }
    }
    // Every point on its grid lines, the lines strictly increasing.
    auto image = std::make_unique<GridImage>();
    const std::array<index_t, 3> counts{nx, ny, nz};
    const std::array<index_t, 3> strides{1, nx, layer};
    for (local_index_t axis = 0; axis < 3; ++axis) {
        auto& lines = image->lines[axis];
        lines.resize(counts[axis]);
        for (index_t l = 0; l < counts[axis]; ++l) {
            lines[l] = mesh.point(l * strides[axis]).value(axis);
            // !(a < b) also rejects NaN coordinates.
            if (l > 0 && !(lines[l - 1] < lines[l]))
                return nullptr;
        }
    }
    index_t v = 0;
    for (index_t k = 0; k < nz; ++k) {
        for (index_t j = 0; j < ny; ++j) {
            for (index_t i = 0; i < nx; ++i) {
                const auto& point = mesh.point(v++);
                // Exact equality means tetrahedra rebuilt from the lines have the mesh's own
                // coordinates.
                if (point.value(0) != image->lines[0][i] ||
                    point.value(1) != image->lines[1][j] ||
                    point.value(2) != image->lines[2][k]) {
                    return nullptr;
                }
            }
        }
    }
    return image;
}

// In grid mode tetrahedra_ stays empty, so tree_ holds no box and every query goes through the
// grid.
TetrahedronLocator::TetrahedronLocator(const SolidMesh<3>& mesh)
    : grid_(recognise_grid_image(mesh)),
      tetrahedra_(grid_ ? std::vector<Tetrahedron>{} : tetrahedra_of(mesh)),
      tree_(boxes_of(tetrahedra_)) {}

std::vector<TetrahedronLocator::Hit> TetrahedronLocator::grid_containing_tetrahedra(
    const Point<3>& point) const {
    std::array<std::array<index_t, 2>, 3> range;
    for (local_index_t axis = 0; axis < 3; ++axis) {
        range[axis] = cell_range(grid_->lines[axis], point.value(axis));
        // An empty range on any axis puts the point off the grid, so there are no hits.
        if (range[axis][0] > range[axis][1])
            return {};
    }
    const auto& lines = grid_->lines;
    const auto nx = static_cast<index_t>(lines[0].size());
    const auto ny = static_cast<index_t>(lines[1].size());
    std::vector<Hit> hits;
    // Cells by increasing index, tetrahedra of a cell in order: hits come
    // sorted.
    for (index_t k = range[2][0]; k <= range[2][1]; ++k) {
        for (index_t j = range[1][0]; j <= range[1][1]; ++j) {
            for (index_t i = range[0][0]; i <= range[0][1]; ++i) {
                // Cells are numbered x fastest, with nx - 1 and ny - 1 cells per row and layer.
                // Hence 6 * cell + t is the mesh index checked by recognise_grid_image.
                const index_t cell = i + (nx - 1) * (j + (ny - 1) * k);
                std::array<Point<3>, 8> corner;
                for (local_index_t q = 0; q < 8; ++q) {
                    corner[q] = Point<3>{{lines[0][i + (q & 1)], lines[1][j + ((q >> 1) & 1)],
                                          lines[2][k + (q >> 2)]}};
                }
                for (local_index_t t = 0; t < 6; ++t) {
                    const auto& locals = cell_tetrahedra[t];
                    const Tetrahedron tetrahedron{corner[locals[0]], corner[locals[1]],
                                                  corner[locals[2]], corner[locals[3]]};
                    // A point on a shared face, edge or vertex is reported by each tetrahedron
                    // that holds it, each with its own code.
                    const Position position = point_tetrahedron_position(point, tetrahedron);
                    if (position != Position::outside)
                        hits.push_back({6 * cell + t, position});
                }
            }
        }
    }
    return hits;
}

// No grid recognition here: grid_ stays null and the box tree is always used.
TetrahedronLocator::TetrahedronLocator(std::vector<Tetrahedron> tetrahedra)
    : tetrahedra_(std::move(tetrahedra)), tree_(boxes_of(tetrahedra_)) {}

std::vector<TetrahedronLocator::Hit> TetrahedronLocator::containing_tetrahedra(
    const Point<3>& point) const {
    if (grid_)
        return grid_containing_tetrahedra(point);
    std::vector<Hit> hits;
    tree_.for_each_box_containing(point, [&](index_t t) {
        const Position position = point_tetrahedron_position(point, tetrahedra_[t]);
        if (position != Position::outside)
            hits.push_back({t, position});
    });
    // The tree's visiting order is not relied on. Sorting gives the same order as the grid path.
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.tetrahedron < b.tetrahedron; });
    return hits;
}

}  // namespace detail
}  // namespace lithra
