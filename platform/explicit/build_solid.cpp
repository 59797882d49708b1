#include "platform/explicit/build_solid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/basic/quarzel_exception.h"
#include "platform/basic/smallest_fitting_double.h"
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace lithra {
namespace {

constexpr index_t NB_CUBE_TETRAHEDRA = 6;

double nb_slabs(double extent, double length) {
    return std::max(1., std::round(extent / length));
}

bool fits(const std::array<double, 3>& extents, double length,
          index_t maximum_nb_tetrahedra) {
    double nb_tetrahedra = NB_CUBE_TETRAHEDRA;
    for (const double extent : extents) {
        nb_tetrahedra *= nb_slabs(extent, length);
    }
    return nb_tetrahedra <= maximum_nb_tetrahedra;
}

// slab_lines: the n + 1 line positions along one axis, first and last being
// the box's own bounds. Products and quotients by positive numbers are
// monotone in double precision, so the lines never decrease; they must also
// differ, or the cells between them would be flat.
bool exact_lines(double low, double high, index_t nb);

std::vector<double> slab_lines(double low, double high, index_t nb, local_index_t axis) {
    std::vector<double> lines(nb + 1);
    const double extent = high - low;
    const bool exact = exact_lines(low, high, nb);
    lines[0] = low;
    for (index_t i = 1; i < nb; ++i) {
        lines[i] = exact ? low + extent / static_cast<double>(nb) * static_cast<double>(i)
                         : low + extent * i / nb;
    }
    lines[nb] = high;
    for (index_t i = 0; i < nb; ++i) {
        if (!(lines[i] < lines[i + 1])) {
            throw QuarzelException(
                "[build_solid] The cells are too small for the magnitude of the box's "
                "coordinates along axis ",
                axis, ".");
        }
    }
    return lines;
}

// exact_sum: a + b is a double, exactly (the error of the rounded sum,
// itself a double, is zero).
bool exact_sum(double a, double b) {
    const double sum = a + b;
    const double b_part = sum - a;
    const double a_part = sum - b_part;
    return (a - a_part) + (b - b_part) == 0;
}

// exact_lines: the lines low + i * (extent / nb), for i from 0 to nb, are
// all doubles, exactly, evenly spaced, the last one being high.
bool exact_lines(double low, double high, index_t nb) {
    const double extent = high - low;
    if (!exact_sum(low, extent) || low + extent != high)
        return false;
    const double step = extent / static_cast<double>(nb);
    if (std::fma(step, static_cast<double>(nb), -extent) != 0)
        return false;
    for (index_t i = 1; i < nb; ++i) {
        const double offset = step * static_cast<double>(i);
        if (std::fma(step, static_cast<double>(i), -offset) != 0 ||
            !exact_sum(low, offset))
            return false;
    }
    return true;
}

// evenly_spaced_count: the largest slab count from nb / sqrt(2) to nb whose
// lines are exact and evenly spaced (see exact_lines); nb when none is.
index_t evenly_spaced_count(double low, double high, index_t nb) {
    const auto lowest = static_cast<index_t>(std::ceil(nb / std::sqrt(2.0)));
    for (index_t n = nb; n >= std::max<index_t>(1, lowest); --n) {
        if (exact_lines(low, high, n))
            return n;
    }
    return nb;
}

}  // namespace

std::unique_ptr<TetrahedralSolid<3>> build_solid(const BoundingBox<3>& box,
                                                 const Metric<3>& metric,
                                                 index_t maximum_nb_tetrahedra) {
    if (box.is_empty()) {
        throw QuarzelException("[build_solid] The box is empty.");
    }
    if (maximum_nb_tetrahedra < NB_CUBE_TETRAHEDRA) {
        throw QuarzelException("[build_solid] The cap of ", maximum_nb_tetrahedra,
                               " tetrahedra is below the 6 of a single cell.");
    }
    std::array<double, 3> extents;
    double largest_extent = 0;
    for (local_index_t axis = 0; axis < 3; ++axis) {
        extents[axis] = box.max().value(axis) - box.min().value(axis);
        if (!std::isfinite(box.min().value(axis)) || !std::isfinite(extents[axis])) {
            throw QuarzelException("[build_solid] The box is not finite along axis ",
                                   axis, ".");
        }
        if (!(extents[axis] > 0)) {
            throw QuarzelException("[build_solid] The box is flat along axis ", axis,
                                   ", so it holds no volume to mesh.");
        }
        largest_extent = std::max(largest_extent, extents[axis]);
    }

    double length = metric.target_length();
    if (!fits(extents, length, maximum_nb_tetrahedra)) {
        // At twice the largest extent every axis has one slab, which fits.
        length = smallest_fitting_double(length, 2 * largest_extent, [&](double l) {
            return fits(extents, l, maximum_nb_tetrahedra);
        });
    }
    std::array<index_t, 3> nb;
    std::array<std::vector<double>, 3> lines;
    for (local_index_t axis = 0; axis < 3; ++axis) {
        nb[axis] = static_cast<index_t>(nb_slabs(extents[axis], length));
        nb[axis] =
            evenly_spaced_count(box.min().value(axis), box.max().value(axis), nb[axis]);
        lines[axis] =
            slab_lines(box.min().value(axis), box.max().value(axis), nb[axis], axis);
    }

    const index_t row = nb[0] + 1;
    const index_t layer = row * (nb[1] + 1);
    auto solid = TetrahedralSolid<3>::create();
    auto builder = TetrahedralSolidBuilder<3>::create(*solid);
    builder->create_vertices(layer * (nb[2] + 1));
    for (index_t k = 0; k <= nb[2]; ++k) {
        for (index_t j = 0; j <= nb[1]; ++j) {
            for (index_t i = 0; i <= nb[0]; ++i) {
                builder->set_point(i + row * j + layer * k,
                                   Point<3>{{lines[0][i], lines[1][j], lines[2][k]}});
            }
        }
    }

    // Each path from corner 0 to corner 7 along the cube's edges gives one
    // tetrahedron (corner bit a means one step along axis a); vertices 1 and
    // 2 of the left-handed paths are swapped so that all six are positive.
    static constexpr std::array<std::array<local_index_t, 4>, NB_CUBE_TETRAHEDRA> paths{
        {{{0, 1, 3, 7}},
         {{0, 5, 1, 7}},
         {{0, 3, 2, 7}},
         {{0, 2, 6, 7}},
         {{0, 4, 5, 7}},
         {{0, 6, 4, 7}}}};
    std::array<index_t, 8> offsets;
    for (local_index_t corner = 0; corner < 8; ++corner) {
        offsets[corner] =
            (corner & 1) + row * (corner >> 1 & 1) + layer * (corner >> 2 & 1);
    }
    std::vector<std::array<index_t, 4>> tetrahedra;
    tetrahedra.reserve(std::size_t{NB_CUBE_TETRAHEDRA} * nb[0] * nb[1] * nb[2]);
    for (index_t k = 0; k < nb[2]; ++k) {
        for (index_t j = 0; j < nb[1]; ++j) {
            for (index_t i = 0; i < nb[0]; ++i) {
                const index_t base = i + row * j + layer * k;
                for (const auto& path : paths) {
                    tetrahedra.push_back(
                        {{base + offsets[path[0]], base + offsets[path[1]],
                          base + offsets[path[2]], base + offsets[path[3]]}});
                }
            }
        }
    }
    builder->create_tetrahedra(tetrahedra);
    builder->compute_polyhedron_adjacencies();
    return solid;
}

}  // namespace lithra
