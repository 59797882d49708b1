/*
 * Answers nearest-neighbour queries over a fixed point set with a nanoflann k-d tree kept behind a
 * pimpl. Impl's constructor checks the points, then builds the tree over an adaptor that reads
 * them in place; each public method checks its query and forwards to Impl. Every answer comes from
 * within_squared, which asks the tree for a slightly enlarged ball, filters by exactly recomputed
 * squared distances and sorts by distance then index. k_closest uses the tree's k nearest only to
 * find the k-th distance and then reuses that radius query, so ties are broken the same way in
 * both.
 */
#include "platform/geometry/nn_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <nanoflann.hpp>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/vector.h"

namespace lithra {
namespace {

// True only when every coordinate is finite, neither NaN nor infinite.
template <index_t dimension>
bool is_finite(const Point<dimension>& point) {
    for (index_t axis = 0; axis < dimension; ++axis) {
        if (!std::isfinite(point.value(axis)))
            return false;
    }
    return true;
}

// Throws with the public method's name in the message, so the caller sees which query was
// rejected.
template <index_t dimension>
void check_query(const Point<dimension>& query, const char* operation) {
    if (!is_finite(query)) {
        throw QuarzelException("[NNSearch::", operation, "] Query point (",
                               query.string(), ") has a coordinate that is not finite.");
    }
}

// Squared length of the vector between the two points; every distance comparison in this file uses
// this same computation, so they agree with one another.
template <index_t dimension>
double squared_distance(const Point<dimension>& a, const Point<dimension>& b) {
    return Vector<dimension>{a, b}.length2();
}

}  // namespace

template <index_t dimension>
class NNSearch<dimension>::Impl {
public:
    // points_ is declared before adaptor_ and tree_, so it is filled first and the adaptor's
    // reference sees the moved-in points. The checks run before the tree is built, so a throw
    // leaves no partial tree.
    explicit Impl(std::vector<Point<dimension>> points)
        : points_(std::move(points)), adaptor_{points_} {
        // A set of NO_ID or more points is rejected, so every index fits in index_t below NO_ID.
        if (points_.size() >= NO_ID) {
            throw QuarzelException("[NNSearch::NNSearch] Too many points: ",
                                   points_.size(), " do not fit 32-bit indices.");
        }
        for (index_t i = 0; i < points_.size(); ++i) {
            if (!is_finite(points_[i])) {
                throw QuarzelException("[NNSearch::NNSearch] Point ", i, " (",
                                       points_[i].string(),
                                       ") has a coordinate that is not finite.");
            }
        }
        // The tree reads coordinates through adaptor_ and stores only indices; 10 is nanoflann's
        // maximum leaf size, below which a node is not split further.
        tree_ = std::make_unique<Tree>(dimension, adaptor_,
                                       nanoflann::KDTreeSingleIndexAdaptorParams{10});
    }

    const std::vector<Point<dimension>>& points() const { return points_; }

    // Example: with points 1 and 3 both at (1, 0) and query (1.2, 0), k = 1, the tree may return
    // 3. The k-th squared distance is then about 0.04, the radius query returns {1, 3} sorted by
    // distance then index, and truncation keeps {1}.
    std::vector<index_t> k_closest(const Point<dimension>& query, index_t k) const {
        // k above the point count is clamped, so k = 99 on five points gives all five; k = 0 or an
        // empty set returns empty without querying the tree.
        const index_t nb_wanted = std::min<index_t>(k, points_.size());
        if (nb_wanted == 0)
            return {};
        std::vector<index_t> indices(nb_wanted);
        std::vector<double> distances(nb_wanted);
        const auto nb_found = tree_->knnSearch(query.coordinates().data(), nb_wanted,
                                               indices.data(), distances.data());
        // Points tied with the k-th at its distance may have been dropped in
        // favour of a larger index: gather them all and keep the smallest.
        double kth_distance2 = 0;
        // Recomputed here rather than taken from `distances`, so the radius test below uses the
        // same arithmetic and every found point is sure to pass it.
        for (std::size_t i = 0; i < nb_found; ++i) {
            kth_distance2 =
                std::max(kth_distance2, squared_distance(query, points_[indices[i]]));
        }
        // The ball holds at least the found points and possibly more at the same distance; after
        // sorting, the first nb_wanted are the nearest, with the smallest indices on ties.
        indices = within_squared(query, kth_distance2);
        indices.resize(std::min<std::size_t>(indices.size(), nb_wanted));
        return indices;
    }

    // Every point whose squared distance to `query` is at most `radius2`,
    // nearest first.
    std::vector<index_t> within_squared(const Point<dimension>& query,
                                        double radius2) const {
        // An empty set answers empty before the tree is queried.
        if (points_.empty())
            return {};
        // The tree's own test is strict and accumulates rounding in its cell
        // bounds: search a slightly larger ball, then keep the closed ball.
        const double search_radius2 = std::nextafter(
            radius2 * (1 + 1e-12), std::numeric_limits<double>::infinity());
        std::vector<std::pair<index_t, double>> found;
        // With radius2 = 0 the enlarged radius is the smallest positive double, so points equal to
        // the query pass the tree's strict test and are then kept by the exact test below. eps 0
        // asks for an exact search; sorted false skips the tree's ordering, since sort_by_distance
        // reorders anyway.
        tree_->radiusSearch(query.coordinates().data(), search_radius2, found,
                            nanoflann::SearchParams{32, 0, false});
        std::vector<index_t> indices;
        indices.reserve(found.size());
        // The distances in `found` are not used; each candidate is tested again with
        // squared_distance.
        for (const auto& [index, distance2] : found) {
            if (squared_distance(query, points_[index]) <= radius2)
                indices.push_back(index);
        }
        sort_by_distance(query, indices);
        return indices;
    }

private:
    // Lets nanoflann read the points without copying. It reports the count and one coordinate per
    // (index, axis), and returns false from kdtree_get_bbox so the tree computes its own bounding
    // box.
    struct Adaptor {
        // Refers to Impl::points_, so it is valid only while that Impl stays at the same address.
        const std::vector<Point<dimension>>& points;
        std::size_t kdtree_get_point_count() const { return points.size(); }
        double kdtree_get_pt(index_t index, std::size_t axis) const {
            return points[index].value(static_cast<local_index_t>(axis));
        }
        template <typename Box>
        bool kdtree_get_bbox(Box&) const {
            return false;
        }
    };
    using Tree =
        nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Adaptor>,
                                            Adaptor, dimension, index_t>;

    // Nearest first, then by index, with distances recomputed here so that
    // the order does not depend on how the tree summed them.
    void sort_by_distance(const Point<dimension>& query,
                          std::vector<index_t>& indices) const {
        std::vector<std::pair<double, index_t>> keyed;
        keyed.reserve(indices.size());
        for (const index_t index : indices) {
            keyed.emplace_back(squared_distance(query, points_[index]), index);
        }
        // Pairs compare by distance first, then by index, so equal distances come out in
        // increasing index order.
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < keyed.size(); ++i)
            indices[i] = keyed[i].second;
    }

    std::vector<Point<dimension>> points_;
    Adaptor adaptor_;
    // Held by pointer so the tree can be built in the constructor body, after the points are
    // checked.
    std::unique_ptr<Tree> tree_;
};

template <index_t dimension>
NNSearch<dimension>::NNSearch(std::vector<Point<dimension>> points)
    : impl_(std::make_unique<Impl>(std::move(points))) {}

template <index_t dimension>
NNSearch<dimension>::~NNSearch() = default;

// Moving transfers only the Impl pointer, so the tree keeps referring to points that stay where
// they are.
template <index_t dimension>
NNSearch<dimension>::NNSearch(NNSearch&& other) noexcept = default;

template <index_t dimension>
NNSearch<dimension>& NNSearch<dimension>::operator=(NNSearch&& other) noexcept = default;

template <index_t dimension>
index_t NNSearch<dimension>::nb_points() const {
    // The cast cannot truncate, since the constructor rejects NO_ID or more points.
    return static_cast<index_t>(impl_->points().size());
}

template <index_t dimension>
const Point<dimension>& NNSearch<dimension>::point(index_t index) const {
    if (index >= nb_points()) {
        throw QuarzelException("[NNSearch::point] Point ", index,
                               " is out of range: the search holds ", nb_points(),
                               " points.");
    }
    return impl_->points()[index];
}

template <index_t dimension>
index_t NNSearch<dimension>::closest_neighbor(const Point<dimension>& query) const {
    check_query(query, "closest_neighbor");
    // Checked here so that front() below always has an element; k_closest returns empty for an
    // empty set.
    if (nb_points() == 0) {
        throw QuarzelException(
            "[NNSearch::closest_neighbor] The search holds no point, so no neighbor "
            "exists.");
    }
    return impl_->k_closest(query, 1).front();
}

template <index_t dimension>
std::vector<index_t> NNSearch<dimension>::k_closest_neighbors(
    const Point<dimension>& query, index_t k) const {
    check_query(query, "k_closest_neighbors");
    return impl_->k_closest(query, k);
}

template <index_t dimension>
std::vector<index_t> NNSearch<dimension>::radius_neighbors(const Point<dimension>& query,
                                                           double radius) const {
    check_query(query, "radius_neighbors");
    // Written as !(radius >= 0) so that a NaN radius, for which every comparison is false, is
    // rejected along with negatives; isfinite rejects infinity.
    if (!(radius >= 0) || !std::isfinite(radius)) {
        throw QuarzelException("[NNSearch::radius_neighbors] Radius ", radius,
                               " is not a finite non-negative number.");
    }
    return impl_->within_squared(query, radius * radius);
}

// Members are defined only in this file, so only dimensions 2 and 3 have definitions to link
// against.
template class NNSearch<2>;
template class NNSearch<3>;

}  // namespace lithra
