// point_set.h: a read-only set of points in 2D or 3D, with vertex attributes.
//
//   auto points = PointSet<3>::create();
//   auto builder = PointSetBuilder<3>::create(*points);
//   index_t v = builder->create_point(Point<3>{{1, 2, 3}});
//   points->point(v);                        // (1, 2, 3)
//
// A point set is changed only through its PointSetBuilder. Vertex attributes
// always hold one value per vertex. Queries given an index that does not
// exist throw QuarzelException.
#pragma once

#include <memory>

#include "platform/basic/attribute_manager.h"
#include "platform/basic/uuid.h"
#include "platform/geometry/bounding_box.h"

namespace lithra {

template <index_t dimension>
class PointSetBuilder;
namespace detail {
template <index_t dimension>
struct VertexStorage;
}  // namespace detail

template <index_t dimension>
class PointSet {
public:
    static std::unique_ptr<PointSet> create();
    ~PointSet();
    // Forbids accidental copies of a whole mesh: use clone().
    PointSet(const PointSet&) = delete;
    PointSet& operator=(const PointSet&) = delete;

    // clone is a deep copy: points, attributes and id.
    std::unique_ptr<PointSet> clone() const;

    // id is fresh at creation; a builder may set another one (a component's).
    const uuid& id() const;
    index_t nb_vertices() const;
    const Point<dimension>& point(index_t vertex) const;
    // bounding_box of all points; empty for an empty set. O(nb_vertices).
    BoundingBox<dimension> bounding_box() const;
    AttributeManager& vertex_attribute_manager() const;

private:
    friend class PointSetBuilder<dimension>;
    PointSet();

    std::unique_ptr<detail::VertexStorage<dimension>> impl_;
};

using PointSet2D = PointSet<2>;
using PointSet3D = PointSet<3>;

}  // namespace lithra
