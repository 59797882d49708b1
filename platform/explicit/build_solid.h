// build_solid.h: a tetrahedral mesh filling a box, with cells sized by a
// metric, to serve as the background mesh into which surfaces are inserted.
//
//   Metric<3> metric = modeler_metric.build();
//   std::unique_ptr<TetrahedralSolid<3>> solid =
//       build_solid(metric.grid().grid_bounding_box(), metric);
//
// Mesh rule.
// 1. With L the metric's target length and e_a the box's extent along axis
//    a, the box is cut into n_a = max(1, round(e_a / L)) slabs along each
//    axis, so cell edges are as close to L as the box allows. Rounding rather
//    than rounding up makes the metric's own grid box come back with the
//    grid's cells (unless rule 3 finds exact lines with fewer).
// 2. When 6 * n_0 * n_1 * n_2 would exceed maximum_nb_tetrahedra, L is raised
//    to the smallest double that fits: cells grow just as much as the cap
//    needs.
// 3. Evenly spaced exact lines: n_a is then lowered to the largest count,
//    down to n_a / sqrt(2), for which every line min_a + i * (e_a / n_a) is
//    a double exactly (e_a itself exact, e_a / n_a exact, each product and
//    sum exact), e.g. 8 slabs of 0.125 rather than 10 of 0.1 in [0, 1], 20
//    of 0.5 rather than 26 in [0, 10]; n_a stays when it is exact (10 in
//    [0, 10]) or when no such count exists (most boxes with decimal
//    bounds, such as [-0.3, 2.9] in 16 slabs). So cells are at most
//    sqrt(2) times longer than asked, never more numerous, and with exact
//    lines the cells' diagonal planes are exact planes shared from cell to
//    cell: points rounded onto them (the cut points of a model built on
//    such a grid, fed back in) stay on the next grid's planes instead of
//    crowding ulps off them, where the inserted surfaces would cut slivers
//    no double can hold.
// 4. Grid line i along axis a is at min_a + i * (e_a / n_a) when exact,
//    else at min_a + e_a * i / n_a, except the last one, which is max_a
//    itself: the solid's hull is the box exactly, with no rounding past its
//    faces.
// 5. Every box cell is split into the six tetrahedra around its diagonal
//    from its lowest to its highest corner, the same way in every cell, so
//    that neighbouring cells share their facets (the mesh is conforming) and
//    every tetrahedron is positively oriented, exactly. Cell (i, j, k), with
//    i running fastest, gives tetrahedra 6c to 6c + 5 for c = i + n_0 (j +
//    n_1 k); vertex (i, j, k) of the lines is vertex i + (n_0 + 1) (j +
//    (n_1 + 1) k). Adjacencies are computed.
// A uniform mesh is all the insertion needs: it refines the mesh around the
// inserted surfaces itself, and a regular split gives well-shaped tetrahedra
// for a few per cell.
// Cost: time and memory grow linearly, about 0.1 s and 30 MiB for 100,000
// tetrahedra and 2.2 GiB at the 10,000,000 of the default cap, which is why
// the cap counts tetrahedra rather than box cells.
#pragma once

#include <memory>

#include "platform/explicit/metric.h"
#include "platform/mesh/tetrahedral_solid.h"

namespace lithra {

// build_solid: see the mesh rule above. box: the region to fill, in world
// units; metric: gives the target length (its grid is not used);
// maximum_nb_tetrahedra: the cap on the tetrahedra of the result, at least 6.
// Returns a new solid owned by the caller. Throws QuarzelException when the
// box is empty, not finite or flat along an axis (it holds no volume), the
// cap is below 6, or the lines of an axis collapse in double precision (cells
// too small for the magnitude of the box's coordinates).
std::unique_ptr<TetrahedralSolid<3>> build_solid(
    const BoundingBox<3>& box, const Metric<3>& metric,
    index_t maximum_nb_tetrahedra = 10000000);

}  // namespace lithra
