#include "platform/model/section_builder.h"

#include <algorithm>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/model/detail/component_modifier.h"
#include "platform/model/detail/section_impl.h"

namespace lithra {
namespace {

void check_free_uuid(const detail::SectionImpl& impl, const uuid& id, const char* where) {
    if (impl.corners.has(id) || impl.lines.has(id) || impl.surfaces.has(id)) {
        throw QuarzelException("[SectionBuilder::", where, "] The uuid ", id.string(),
                               " already names a component of the section.");
    }
}

template <typename Component>
Component& modifiable(detail::ComponentStore<Component>& store, const uuid& id,
                      const char* where) {
    Component* component = store.find(id);
    if (component == nullptr) {
        throw QuarzelException("[SectionBuilder::", where, "] The section has no ",
                               Component::component_type_static().get(), " with uuid ",
                               id.string(), ".");
    }
    return *component;
}

template <typename Component>
const uuid& add(detail::SectionImpl& impl, detail::ComponentStore<Component>& store,
                const uuid& id, const char* where) {
    check_free_uuid(impl, id, where);
    store.add(detail::ComponentModifier::create<Component>(id));
    return store.components.back()->id();
}

index_t nb_mesh_vertices(const detail::SectionImpl& impl, const uuid& component) {
    if (const auto* corner = impl.corners.find(component)) {
        return corner->mesh().nb_vertices();
    }
    if (const auto* line = impl.lines.find(component))
        return line->mesh().nb_vertices();
    if (const auto* surface = impl.surfaces.find(component)) {
        return surface->mesh().nb_vertices();
    }
    throw QuarzelException(
        "[SectionBuilder::set_unique_vertex] The section has no "
        "component with uuid ",
        component.string(), ".");
}

void untie(detail::SectionImpl& impl, const ComponentMeshVertex& cmv) {
    auto found = impl.vertex_to_unique.find(cmv);
    if (found == impl.vertex_to_unique.end())
        return;
    auto& list = impl.unique_vertices[found->second];
    list.erase(std::remove(list.begin(), list.end(), cmv), list.end());
    impl.vertex_to_unique.erase(found);
}

// untie_component forgets every unique-vertex tie of a component whose mesh
// is replaced.
void untie_component(detail::SectionImpl& impl, const uuid& component,
                     index_t nb_old_vertices) {
    for (index_t v = 0; v < nb_old_vertices; ++v)
        untie(impl, {component, v});
}

}  // namespace

SectionBuilder::SectionBuilder(Section& section) : section_(section) {}

const uuid& SectionBuilder::add_corner() {
    return add_corner(uuid{});
}
const uuid& SectionBuilder::add_corner(const uuid& id) {
    auto& impl = *section_.impl_;
    return add(impl, impl.corners, id, "add_corner");
}
const uuid& SectionBuilder::add_line() {
    return add_line(uuid{});
}
const uuid& SectionBuilder::add_line(const uuid& id) {
    auto& impl = *section_.impl_;
    return add(impl, impl.lines, id, "add_line");
}
const uuid& SectionBuilder::add_surface() {
    return add_surface(uuid{});
}
const uuid& SectionBuilder::add_surface(const uuid& id) {
    auto& impl = *section_.impl_;
    return add(impl, impl.surfaces, id, "add_surface");
}

void SectionBuilder::set_corner_name(const uuid& corner, std::string name) {
    detail::ComponentModifier::set_name(
        modifiable(section_.impl_->corners, corner, "set_corner_name"), std::move(name));
}
void SectionBuilder::set_line_name(const uuid& line, std::string name) {
    detail::ComponentModifier::set_name(
        modifiable(section_.impl_->lines, line, "set_line_name"), std::move(name));
}
void SectionBuilder::set_surface_name(const uuid& surface, std::string name) {
    detail::ComponentModifier::set_name(
        modifiable(section_.impl_->surfaces, surface, "set_surface_name"),
        std::move(name));
}

void SectionBuilder::set_corner_mesh(const uuid& corner,
                                     std::unique_ptr<PointSet<2>> mesh) {
    auto& impl = *section_.impl_;
    auto& component = modifiable(impl.corners, corner, "set_corner_mesh");
    const index_t nb_old = component.mesh().nb_vertices();
    detail::ComponentModifier::set_mesh(component, std::move(mesh));
    untie_component(impl, corner, nb_old);
}
void SectionBuilder::set_line_mesh(const uuid& line,
                                   std::unique_ptr<EdgedCurve<2>> mesh) {
    auto& impl = *section_.impl_;
    auto& component = modifiable(impl.lines, line, "set_line_mesh");
    const index_t nb_old = component.mesh().nb_vertices();
    detail::ComponentModifier::set_mesh(component, std::move(mesh));
    untie_component(impl, line, nb_old);
}
void SectionBuilder::set_surface_mesh(const uuid& surface,
                                      std::unique_ptr<SurfaceMesh<2>> mesh) {
    auto& impl = *section_.impl_;
    auto& component = modifiable(impl.surfaces, surface, "set_surface_mesh");
    const index_t nb_old = component.mesh().nb_vertices();
    detail::ComponentModifier::set_mesh(component, std::move(mesh));
    untie_component(impl, surface, nb_old);
}

void SectionBuilder::add_corner_line_boundary_relationship(const uuid& corner,
                                                           const uuid& line) {
    auto& impl = *section_.impl_;
    const char* where = "add_corner_line_boundary_relationship";
    modifiable(impl.corners, corner, where);
    modifiable(impl.lines, line, where);
    impl.boundary.add(line, corner);
}

void SectionBuilder::add_line_surface_boundary_relationship(const uuid& line,
                                                            const uuid& surface) {
    auto& impl = *section_.impl_;
    const char* where = "add_line_surface_boundary_relationship";
    modifiable(impl.lines, line, where);
    modifiable(impl.surfaces, surface, where);
    if (impl.internal.has(surface, line)) {
        throw QuarzelException("[SectionBuilder::", where,
                               "] The line already lies inside this surface.");
    }
    impl.boundary.add(surface, line);
}

void SectionBuilder::add_line_surface_internal_relationship(const uuid& line,
                                                            const uuid& surface) {
    auto& impl = *section_.impl_;
    const char* where = "add_line_surface_internal_relationship";
    modifiable(impl.lines, line, where);
    modifiable(impl.surfaces, surface, where);
    if (impl.boundary.has(surface, line)) {
        throw QuarzelException("[SectionBuilder::", where,
                               "] The line already bounds this surface.");
    }
    impl.internal.add(surface, line);
}

void SectionBuilder::add_corner_surface_internal_relationship(const uuid& corner,
                                                              const uuid& surface) {
    auto& impl = *section_.impl_;
    const char* where = "add_corner_surface_internal_relationship";
    modifiable(impl.corners, corner, where);
    modifiable(impl.surfaces, surface, where);
    impl.internal.add(surface, corner);
}

index_t SectionBuilder::create_unique_vertices(index_t nb) {
    auto& unique_vertices = section_.impl_->unique_vertices;
    const auto first = static_cast<index_t>(unique_vertices.size());
    if (nb > NO_ID - 1 - first) {
        throw QuarzelException("[SectionBuilder::create_unique_vertices] Cannot create ",
                               nb,
                               " more unique vertices: the index type would overflow.");
    }
    unique_vertices.resize(static_cast<std::size_t>(first) + nb);
    return first;
}

void SectionBuilder::set_unique_vertex(const ComponentMeshVertex& component_mesh_vertex,
                                       index_t unique_vertex) {
    auto& impl = *section_.impl_;
    if (unique_vertex >= impl.unique_vertices.size()) {
        throw QuarzelException(
            "[SectionBuilder::set_unique_vertex] There is no unique "
            "vertex ",
            unique_vertex, " (the section has ", impl.unique_vertices.size(), ").");
    }
    const index_t nb = nb_mesh_vertices(impl, component_mesh_vertex.component_id);
    if (component_mesh_vertex.vertex >= nb) {
        throw QuarzelException(
            "[SectionBuilder::set_unique_vertex] The component mesh has "
            "no vertex ",
            component_mesh_vertex.vertex, " (it has ", nb, ").");
    }
    untie(impl, component_mesh_vertex);
    impl.unique_vertices[unique_vertex].push_back(component_mesh_vertex);
    impl.vertex_to_unique.emplace(component_mesh_vertex, unique_vertex);
}

void SectionBuilder::compute_unique_vertices_from_coordinates() {
    auto& impl = *section_.impl_;
    impl.unique_vertices.clear();
    impl.vertex_to_unique.clear();
    absl::flat_hash_map<Point<2>, index_t> at_point;
    const auto tie_mesh = [&](const uuid& component, index_t nb_vertices,
                              const auto& point_of) {
        for (index_t v = 0; v < nb_vertices; ++v) {
            Point<2> point = point_of(v);
            // -0.0 and 0.0 are equal coordinates: make them hash alike.
            for (local_index_t axis = 0; axis < 2; ++axis) {
                point.set_value(axis, point.value(axis) + 0.0);
            }
            auto inserted = at_point.emplace(point, impl.unique_vertices.size());
            if (inserted.second)
                impl.unique_vertices.emplace_back();
            const ComponentMeshVertex cmv{component, v};
            impl.unique_vertices[inserted.first->second].push_back(cmv);
            impl.vertex_to_unique.emplace(cmv, inserted.first->second);
        }
    };
    for (const auto& corner : impl.corners.components) {
        const auto& mesh = corner->mesh();
        tie_mesh(corner->id(), mesh.nb_vertices(),
                 [&](index_t v) { return mesh.point(v); });
    }
    for (const auto& line : impl.lines.components) {
        const auto& mesh = line->mesh();
        tie_mesh(line->id(), mesh.nb_vertices(),
                 [&](index_t v) { return mesh.point(v); });
    }
    for (const auto& surface : impl.surfaces.components) {
        const auto& mesh = surface->mesh();
        tie_mesh(surface->id(), mesh.nb_vertices(),
                 [&](index_t v) { return mesh.point(v); });
    }
}

}  // namespace lithra
