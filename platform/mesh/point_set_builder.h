// point_set_builder.h: the only way to change a PointSet.
//
//   auto builder = PointSetBuilder<2>::create(*points);
//   index_t first = builder->create_vertices(10);    // ten points at the origin
//   builder->set_point(first, Point<2>{{1, 1}});
//
// Vertex attributes follow every change: new vertices take the attributes'
// default values, deleted ones take their values away.
#pragma once

#include <memory>
#include <vector>

#include "platform/mesh/point_set.h"

namespace lithra {

template <index_t dimension>
class PointSetBuilder {
public:
    static std::unique_ptr<PointSetBuilder> create(PointSet<dimension>& points);

    void set_id(const uuid& id);
    // create_point returns the index of the new vertex.
    index_t create_point(const Point<dimension>& point);
    // create_vertices adds nb vertices at the origin and returns the first.
    index_t create_vertices(index_t nb);
    void set_point(index_t vertex, const Point<dimension>& point);
    // delete_vertices removes the vertices whose flag is true (one flag per
    // vertex) and returns old index -> new index, NO_ID for a deleted one.
    std::vector<index_t> delete_vertices(const std::vector<bool>& to_delete);

private:
    explicit PointSetBuilder(PointSet<dimension>& points) : points_(points) {}

    PointSet<dimension>& points_;
};

}  // namespace lithra
