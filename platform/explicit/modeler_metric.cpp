/*
 * Collects finite points and builds a Metric from them: build bounds the points, sizes the length
 * from their nearest-neighbour spacing and hands both to Metric, which adds the margin and may
 * itself throw.
 */
#include "platform/explicit/modeler_metric.h"

#include <cmath>

#include "platform/basic/quarzel_exception.h"
#include "platform/explicit/smallest_acceptable_or_median_distance.h"
#include "platform/geometry/nn_search.h"

namespace lithra {

template <index_t dimension>
ModelerMetric<dimension>::ModelerMetric() = default;

template <index_t dimension>
ModelerMetric<dimension>::ModelerMetric(ModelerMetric&& other) = default;

template <index_t dimension>
ModelerMetric<dimension>& ModelerMetric<dimension>::operator=(ModelerMetric&& other) =
    default;

template <index_t dimension>
ModelerMetric<dimension>::~ModelerMetric() = default;

template <index_t dimension>
void ModelerMetric<dimension>::add_point(const Point<dimension>& point) {
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        // Checked before storing, so a rejected point leaves points_ unchanged.
        if (!std::isfinite(point.value(axis))) {
            throw QuarzelException("[ModelerMetric::add_point] Coordinate ", axis,
                                   " of the point is not finite.");
        }
    }
    points_.push_back(point);
}

template <index_t dimension>
Metric<dimension> ModelerMetric<dimension>::build() const {
    if (points_.empty()) {
        throw QuarzelException(
            "[ModelerMetric::build] No point was added, so there is no spacing to size "
            "the metric from.");
    }
    BoundingBox<dimension> box;
    for (const auto& point : points_) {
        box.add_point(point);
    }
    // Equal corners mean every point shares one position, so no nearest distinct neighbour exists.
    if (box.min() == box.max()) {
        throw QuarzelException(
            "[ModelerMetric::build] All points lie at one position, so there is no "
            "spacing to size the metric from.");
    }
    // The search runs over every stored point, duplicates included.
    const NNSearch<dimension> search{points_};
    const double length =
        detail::smallest_acceptable_or_median_distance<dimension>(box, search);
    return Metric<dimension>{box, length};
}

// These instantiations match the extern template declarations of the header.
template class ModelerMetric<2>;
template class ModelerMetric<3>;

}  // namespace lithra
