// modeler_metric.h: gathers the points a mesh must resolve and derives from
// their spacing the Metric of a mesh holding them.
//
//   ModelerMetric<3> modeler;
//   for (index_t v = 0; v < surface.nb_vertices(); ++v)
//       modeler.add_point(surface.point(v));
//   Metric<3> metric = modeler.build();
//   auto solid = build_solid(metric.grid().grid_bounding_box(), metric);
//
// Sizing rule. The target length is the median, over the points, of the
// distance to the nearest point at another position, raised if needed so
// that a grid over the points' box holds at most 10,000,000 cells (see
// smallest_acceptable_or_median_distance.h). The metric's grid then covers
// the points' box with a margin of one to one and a half cells (see
// metric.h), so every point lies strictly inside it. Points given several
// times (shared vertices of neighbouring surfaces) neither shorten the
// spacing nor change the result.
//
// Not copyable; movable, and a moved-from modeler may only be destroyed or
// assigned to.
#pragma once

#include <vector>

#include "platform/explicit/metric.h"

namespace lithra {

template <index_t dimension>
class ModelerMetric {
public:
    ModelerMetric();
    ModelerMetric(ModelerMetric&& other);
    ModelerMetric& operator=(ModelerMetric&& other);
    ~ModelerMetric();
    ModelerMetric(const ModelerMetric&) = delete;
    ModelerMetric& operator=(const ModelerMetric&) = delete;

    // add_point: one more point to resolve, in world units. Throws
    // QuarzelException, storing nothing, when a coordinate is not finite.
    void add_point(const Point<dimension>& point);

    index_t nb_points() const { return static_cast<index_t>(points_.size()); }

    // build: the metric of the points added so far, returned by value (it is
    // cheap to move and owns nothing shared). The modeler is unchanged, so
    // more points may be added and build called again. O(n log n) for n
    // points. Throws QuarzelException when no point was added or all points
    // lie at one position (there is no spacing to size from).
    Metric<dimension> build() const;

private:
    std::vector<Point<dimension>> points_;
};

extern template class ModelerMetric<2>;
extern template class ModelerMetric<3>;

}  // namespace lithra
