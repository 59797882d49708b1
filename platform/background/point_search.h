// point_search.h: nearest-vertex search over a background mesh whose
// vertices change.
//
//   index_t nearest = surface.vertex_search().closest_neighbor(point);
//
// The search tree is built on the first query after a change (the mesh's
// builders and inserters mark it stale), so a series of insertions costs no
// rebuild until someone asks. vertex_search() builds it from a const object:
// like the rest of the mesh, one thread at a time. The returned reference
// stays valid until the mesh next changes.
#pragma once

#include <memory>
#include <vector>

#include "platform/geometry/nn_search.h"

namespace lithra {

// PointSearch is instantiated for dimension 2.
template <index_t dimension>
class PointSearch {
public:
    PointSearch(const PointSearch&) = delete;
    PointSearch& operator=(const PointSearch&) = delete;

    // vertex_search: the search over the current vertices; index i is mesh
    // vertex i. Throws QuarzelException (from NNSearch) when a vertex
    // coordinate is not finite.
    const NNSearch<dimension>& vertex_search() const;

protected:
    PointSearch();
    ~PointSearch();
    PointSearch(PointSearch&&) noexcept;
    PointSearch& operator=(PointSearch&&) noexcept;

    // invalidate_vertex_search: the vertices changed; the next query rebuilds.
    void invalidate_vertex_search();

private:
    // searched_points: the current vertex points, in vertex order.
    virtual std::vector<Point<dimension>> searched_points() const = 0;

    mutable std::unique_ptr<NNSearch<dimension>> search_;
};

}  // namespace lithra
