/*
 * Keeps the two-way map between component mesh vertices and unique vertices. unique_vertices lists
 * the component mesh vertices tied to each unique vertex, and vertex_to_unique maps each tied
 * vertex back to its index. Queries read these maps and throw on an unknown unique vertex.
 * set_unique_vertex and untie edit both sides together, keeping them in step. New unique vertices
 * start with empty lists and are appended after the existing ones.
 */
#include "platform/model/detail/model_core.h"

#include <algorithm>

namespace lithra {
namespace detail {

index_t ModelCore::unique_vertex(const ComponentMeshVertex& component_mesh_vertex) const {
    auto found = vertex_to_unique.find(component_mesh_vertex);
    return found == vertex_to_unique.end() ? NO_ID : found->second;
}

const std::vector<ComponentMeshVertex>& ModelCore::component_mesh_vertices(
    index_t unique_vertex, const ModelNames& names) const {
    if (unique_vertex >= unique_vertices.size()) {
        throw QuarzelException("[", names.model_class,
                               "::component_mesh_vertices] There is no unique vertex ",
                               unique_vertex, " (the ", names.noun, " has ",
                               unique_vertices.size(), ").");
    }
    return unique_vertices[unique_vertex];
}

std::vector<index_t> ModelCore::component_mesh_vertices(index_t unique_vertex,
                                                        const uuid& component_id,
                                                        const ModelNames& names) const {
    std::vector<index_t> vertices;
    // Goes through the range-checked overload, so a bad index throws here too; the result keeps
    // list order and is empty when the component has no vertex there.
    for (const auto& cmv : component_mesh_vertices(unique_vertex, names)) {
        if (cmv.component_id == component_id)
            vertices.push_back(cmv.vertex);
    }
    return vertices;
}

index_t ModelCore::create_unique_vertices(index_t nb, const ModelNames& names) {
    const auto first = static_cast<index_t>(unique_vertices.size());
    // Written as a subtraction so the sum cannot wrap; it keeps the new count at most NO_ID - 1.
    // With first = NO_ID - 3, nb = 2 passes and nb = 3 throws.
    if (nb > NO_ID - 1 - first) {
        throw QuarzelException("[", names.builder_class,
                               "::create_unique_vertices] Cannot create ", nb,
                               " more unique vertices: the index type would overflow.");
    }
    unique_vertices.resize(static_cast<std::size_t>(first) + nb);
    return first;
}

void ModelCore::set_unique_vertex(const ComponentMeshVertex& component_mesh_vertex,
                                  index_t unique_vertex, index_t nb_component_vertices,
                                  const ModelNames& names) {
    // Both checks come before untie, so a throw leaves any existing tie as it was.
    if (unique_vertex >= unique_vertices.size()) {
        throw QuarzelException(
            "[", names.builder_class, "::set_unique_vertex] There is no unique vertex ",
            unique_vertex, " (the ", names.noun, " has ", unique_vertices.size(), ").");
    }
    if (component_mesh_vertex.vertex >= nb_component_vertices) {
        throw QuarzelException("[", names.builder_class,
                               "::set_unique_vertex] The component mesh has no vertex ",
                               component_mesh_vertex.vertex, " (it has ",
                               nb_component_vertices, ").");
    }
    // Untying first is required: emplace below never overwrites an existing key, so without it the
    // vertex would stay mapped to its old unique vertex while also being listed under the new one.
    untie(component_mesh_vertex);
    unique_vertices[unique_vertex].push_back(component_mesh_vertex);
    vertex_to_unique.emplace(component_mesh_vertex, unique_vertex);
}

void ModelCore::untie(const ComponentMeshVertex& component_mesh_vertex) {
    auto found = vertex_to_unique.find(component_mesh_vertex);
    if (found == vertex_to_unique.end())
        return;
    auto& list = unique_vertices[found->second];
    // std::remove drops every copy of the vertex from the list, not only the first.
    list.erase(std::remove(list.begin(), list.end(), component_mesh_vertex), list.end());
    vertex_to_unique.erase(found);
}

void ModelCore::untie_component(const uuid& component, index_t nb_vertices) {
    // Vertices from nb_vertices up keep their ties, so the count must be that of the mesh whose
    // vertices were tied.
    for (index_t v = 0; v < nb_vertices; ++v)
        untie({component, v});
}

}  // namespace detail
}  // namespace lithra
