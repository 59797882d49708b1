/*
 * Computes a grid cell length for a point set. The length is the median, over all points, of each
 * point's distance to its nearest point at a different position, raised to a floor that keeps a
 * grid over the box under MAXIMUM_NB_CELLS cells. A helper widens k-nearest-neighbour queries
 * until it finds a neighbour at another position. The input checks throw before any search is
 * made, and a final check throws when neither the box nor the spacing gives a positive length.
 */
#include "platform/explicit/smallest_acceptable_or_median_distance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/distance.h"

namespace lithra {
namespace detail {
namespace {

// Cell cap: the floor is the edge of a cell such that the box volume divided by that edge to the
// power D equals this count.
constexpr double MAXIMUM_NB_CELLS = 1e7;

// nearest_distinct_distance: distance to the nearest point at another
// position, or 0 when every point sits at this one.
template <index_t dimension>
double nearest_distinct_distance(const NNSearch<dimension>& search, index_t point) {
    const auto& position = search.point(point);
    // k doubles (2, 4, 8, ...) so queries stay small when few points share a position; the
    // distance > 0 test skips every neighbour at this same position, whatever order they come in.
    for (index_t k = 2;; k *= 2) {
        const index_t nb = std::min(k, search.nb_points());
        for (const index_t neighbour : search.k_closest_neighbors(position, nb)) {
            const double distance =
                point_point_distance(position, search.point(neighbour));
            if (distance > 0)
                return distance;
        }
        // Once nb covers every point, all of them have been seen, so reaching here means every
        // point sits at this position; since nb is capped, the loop always ends.
        if (nb == search.nb_points())
            return 0;
    }
}

}  // namespace

template <index_t dimension>
double smallest_acceptable_or_median_distance(const BoundingBox<dimension>& box,
                                              const NNSearch<dimension>& search) {
    if (search.nb_points() == 0) {
        throw QuarzelException(
            "[smallest_acceptable_or_median_distance] Cannot size a grid from no data "
            "point.");
    }
    if (box.is_empty()) {
        throw QuarzelException(
            "[smallest_acceptable_or_median_distance] Cannot size a grid over an empty "
            "box.");
    }
    // Only positive extents enter the volume, so a flat box, such as points on one line, still
    // gets a floor over its non-zero axes; longest feeds the fallback below.
    double volume = 1, longest = 0;
    index_t nb_extents = 0;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        const double extent = box.diagonal().value(axis);
        longest = std::max(longest, extent);
        if (extent > 0) {
            volume *= extent;
            ++nb_extents;
        }
    }
    // Example: a 1e6 by 1e6 box gives (1e12 / 1e7)^(1/2), about 316.2; a box reduced to one point
    // has no positive extent and gets floor 0.
    const double smallest =
        nb_extents == 0 ? 0 : std::pow(volume / MAXIMUM_NB_CELLS, 1.0 / nb_extents);

    // Zero distances are dropped, so a set whose points all coincide leaves spacings empty.
    std::vector<double> spacings;
    spacings.reserve(search.nb_points());
    for (index_t p = 0; p < search.nb_points(); ++p) {
        const double distance = nearest_distinct_distance(search, p);
        if (distance > 0)
            spacings.push_back(distance);
    }
    // Fallback when no two points differ in position: a box of side 100 gives 2.
    double median = longest / 50;
    if (!spacings.empty()) {
        // nth_element places the element of index size / 2 without a full sort, so an even count
        // takes the upper median; with 200 spacings, index 100.
        const auto middle = spacings.begin() + spacings.size() / 2;
        std::nth_element(spacings.begin(), middle, spacings.end());
        median = *middle;
    }
    const double length = std::max(median, smallest);
    // Written as !(length > 0) so a NaN also throws; with any spacing present the median is
    // positive, so this needs no spacing and a box of zero (or NaN) extent.
    if (!(length > 0)) {
        throw QuarzelException(
            "[smallest_acceptable_or_median_distance] Cannot size a grid: the box has no "
            "extent and the points no spacing.");
    }
    return length;
}

// Only 2D and 3D are instantiated; other dimensions will not link.
template double smallest_acceptable_or_median_distance(const BoundingBox<2>&,
                                                       const NNSearch<2>&);
template double smallest_acceptable_or_median_distance(const BoundingBox<3>&,
                                                       const NNSearch<3>&);

}  // namespace detail
}  // namespace lithra
