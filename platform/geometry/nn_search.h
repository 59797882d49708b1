// nn_search.h: nearest-neighbour queries on a fixed set of points.
//
//   NNSearch<3> search{points};                     // builds a k-d tree once
//   index_t nearest = search.closest_neighbor(query);
//   std::vector<index_t> three = search.k_closest_neighbors(query, 3);
//   std::vector<index_t> close = search.radius_neighbors(query, 0.5);
//
// The points are copied at construction and never change; indices are their
// positions in the given vector. Building costs O(n log n); each query about
// O(log n) plus the size of its answer. Results are ordered nearest first,
// ties broken by increasing index, so they are deterministic. Distances are
// compared as squared doubles, so a point at exactly `radius` is kept when
// its computed squared distance is at most radius * radius.
// Not copyable (the tree refers to its own copy of the points); movable,
// and a moved-from search may only be destroyed or assigned to.
#pragma once

#include <memory>
#include <vector>

#include "platform/geometry/point.h"

namespace lithra {

template <index_t dimension>
class NNSearch {
public:
    // Throws QuarzelException if a coordinate is not finite (the tree
    // cannot order it).
    explicit NNSearch(std::vector<Point<dimension>> points);
    ~NNSearch();
    NNSearch(NNSearch&& other) noexcept;
    NNSearch& operator=(NNSearch&& other) noexcept;
    NNSearch(const NNSearch&) = delete;
    NNSearch& operator=(const NNSearch&) = delete;

    index_t nb_points() const;
    // point: throws QuarzelException if `index` >= nb_points().
    const Point<dimension>& point(index_t index) const;

    // closest_neighbor: index of the point nearest to `query`. Throws
    // QuarzelException on an empty set or a non-finite query.
    index_t closest_neighbor(const Point<dimension>& query) const;

    // k_closest_neighbors: the min(k, nb_points()) nearest points, nearest
    // first (empty for an empty set or k = 0). Throws QuarzelException on a
    // non-finite query.
    std::vector<index_t> k_closest_neighbors(const Point<dimension>& query,
                                             index_t k) const;

    // radius_neighbors: every point within the closed ball of `radius`
    // around `query`, nearest first. Throws QuarzelException on a non-finite
    // query or a negative or non-finite radius.
    std::vector<index_t> radius_neighbors(const Point<dimension>& query,
                                          double radius) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
