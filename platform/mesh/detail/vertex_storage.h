// vertex_storage.h: the vertices every mesh has (points, vertex attributes,
// identifier), shared by the implementations of point sets, curves, surfaces
// and solids.
//
//   detail::VertexStorage<2> vertices;
//   index_t first = vertices.create(3);      // attributes grow with the points
//   auto old_to_new = vertices.remove(to_delete);
#pragma once

#include <vector>

#include "platform/basic/attribute_manager.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/basic/uuid.h"
#include "platform/geometry/bounding_box.h"

namespace lithra {
namespace detail {

template <index_t dimension>
struct VertexStorage {
    index_t nb() const { return static_cast<index_t>(points.size()); }

    // create adds nb_new vertices at the origin and returns the first one.
    index_t create(index_t nb_new) {
        const index_t first = nb();
        if (nb_new > NO_ID - 1 - first) {
            throw QuarzelException("[VertexStorage::create] Cannot create ", nb_new,
                                   " more vertices: the index type would overflow.");
        }
        points.resize(static_cast<std::size_t>(first) + nb_new);
        attributes.resize(nb());
        return first;
    }

    // remove deletes the flagged vertices (points and attribute values) and
    // returns old index -> new index, NO_ID for a deleted vertex.
    std::vector<index_t> remove(const std::vector<bool>& to_delete) {
        std::vector<index_t> old_to_new(points.size(), NO_ID);
        index_t kept = 0;
        for (index_t v = 0; v < nb(); ++v) {
            if (to_delete[v])
                continue;
            old_to_new[v] = kept;
            points[kept++] = points[v];
        }
        points.resize(kept);
        attributes.delete_elements(to_delete);
        return old_to_new;
    }

    BoundingBox<dimension> bounding_box() const {
        BoundingBox<dimension> box;
        for (const auto& point : points)
            box.add_point(point);
        return box;
    }

    void copy_from(const VertexStorage& other) {
        id = other.id;
        points = other.points;
        attributes.copy(other.attributes);
    }

    uuid id;
    std::vector<Point<dimension>> points;
    // Written through const meshes: see attribute_manager.h.
    mutable AttributeManager attributes;
};

// check_index throws "[where] There is no <what> <index> (the mesh has
// <count>)." when index >= count; `what` is lower case ("vertex"). The test stays inline;
// the message is built out of line so that the hot path is one comparison.
[[noreturn]] void throw_missing_index(const char* where, const char* what, index_t index,
                                      index_t count);

inline void check_index(index_t index, index_t count, const char* where,
                        const char* what) {
    if (index >= count)
        throw_missing_index(where, what, index, count);
}

}  // namespace detail
}  // namespace lithra
