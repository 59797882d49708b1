/*
 * Implements the vertex edits shared by all mesh builders, working directly on the mesh's
 * VertexStorage held by reference. Growing the storage calls vertices_created, and shrinking it
 * calls isolated_vertices_deleted with the old-to-new map, so the elements kept beside the
 * vertices can follow.
 */
#include "platform/mesh/mesh_builder.h"

#include <absl/strings/str_cat.h>

#include "platform/mesh/detail/vertex_storage.h"

namespace lithra {

template <index_t dimension>
MeshBuilder<dimension>::MeshBuilder(Mesh<dimension>& mesh, const char* builder_name)
    : vertices_(mesh.vertices()), builder_name_(builder_name) {}

template <index_t dimension>
void MeshBuilder<dimension>::set_id(const uuid& id) {
    vertices_.id = id;
}

template <index_t dimension>
index_t MeshBuilder<dimension>::create_point(const Point<dimension>& point) {
    // Going through create_vertices makes a single point trigger the same hook as a batch.
    const index_t vertex = create_vertices(1);
    vertices_.points[vertex] = point;
    return vertex;
}

template <index_t dimension>
index_t MeshBuilder<dimension>::create_vertices(index_t nb) {
    const index_t first = vertices_.create(nb);
    vertices_created();
    return first;
}

template <index_t dimension>
void MeshBuilder<dimension>::set_point(index_t vertex, const Point<dimension>& point) {
    // The points are indexed directly, so the range check is done here, with a message built from
    // the builder's name plus "::set_point".
    if (vertex >= vertices_.nb()) {
        detail::throw_missing_index(absl::StrCat(builder_name_, "::set_point").c_str(),
                                    "vertex", vertex, vertices_.nb());
    }
    vertices_.points[vertex] = point;
}

template <index_t dimension>
std::vector<index_t> MeshBuilder<dimension>::delete_isolated_vertices() {
    const index_t nb_vertices = vertices_.nb();
    std::vector<bool> isolated(nb_vertices);
    bool any = false;
    for (index_t v = 0; v < nb_vertices; ++v) {
        isolated[v] = is_isolated(v);
        any = any || isolated[v];
    }
    // With nothing isolated, the storage and hook are left untouched, yet callers still get a map
    // to apply: {0, 1, 2} for three vertices.
    if (!any) {
        std::vector<index_t> identity(nb_vertices);
        for (index_t v = 0; v < nb_vertices; ++v)
            identity[v] = v;
        return identity;
    }
    // The map returned by remove is what the hook and the caller use to renumber references to
    // surviving vertices.
    auto old_to_new = vertices_.remove(isolated);
    isolated_vertices_deleted(old_to_new);
    return old_to_new;
}

template class MeshBuilder<2>;
template class MeshBuilder<3>;

}  // namespace lithra
