// metric.h: the size wished for the cells of a mesh over a region, with a
// regular grid that covers that region and some room around it.
//
//   Metric<3> metric{box, 0.5};                        // cells of about 0.5
//   BoundingBox<3> domain = metric.grid().grid_bounding_box();
//   auto solid = build_solid(domain, metric);          // see build_solid.h
//
// The metric is uniform: one target edge length everywhere. Meshes built
// from it are background meshes into which surfaces are later inserted
// exactly, and the insertion refines them where the surfaces need it, so a
// locally graded size would cost more than it gives.
//
// Grid rule. With L the target length and e_a the extent of the covered box
// along axis a, the grid has n_a = ceil(e_a / L) + 2 cells of side exactly L
// along axis a, centred on the box. The margin left on each side is thus
// between one and one and a half cells: a surface lying on the covered box's
// hull is strictly inside the grid, never on its boundary. A flat or
// single-point box gets two cells along its flat axes. When the grid would
// exceed maximum_nb_cells, L is raised to the smallest double for which it
// fits, and target_length() reports the raised length.
//
// Not copyable (a grid may be large and copies would be accidental);
// movable, and a moved-from metric may only be destroyed or assigned to.
#pragma once

#include "platform/geometry/bounding_box.h"
#include "platform/mesh/light_regular_grid.h"

namespace lithra {

template <index_t dimension>
class Metric {
public:
    // maximum_nb_cells: the cap on the cells of grid().
    static constexpr index_t maximum_nb_cells = 10000000;

    // covered: the region the grid must hold strictly inside, in world
    // units; target_length: the wished cell edge, same units. This is how a
    // caller sets the size directly; ModelerMetric derives it from points.
    // Throws QuarzelException when the box is empty or not finite, the length
    // is not positive and finite, or the margin vanishes in double precision
    // (a length too small for the magnitude of the box's coordinates).
    Metric(const BoundingBox<dimension>& covered, double target_length);
    Metric(Metric&& other);
    Metric& operator=(Metric&& other);
    ~Metric();
    Metric(const Metric&) = delete;
    Metric& operator=(const Metric&) = delete;

    // grid: cells of side target_length(), covering the box given at
    // construction with the margin of the grid rule. It carries no attribute.
    const LightRegularGrid<dimension>& grid() const { return grid_; }

    // target_length: the wished edge length of mesh cells, anywhere.
    double target_length() const { return target_length_; }

private:
    Metric(LightRegularGrid<dimension> grid, double target_length);
    static Metric create(const BoundingBox<dimension>& covered, double target_length);

    LightRegularGrid<dimension> grid_;
    double target_length_;
};

extern template class Metric<2>;
extern template class Metric<3>;

}  // namespace lithra
