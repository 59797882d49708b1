#include "platform/model/brep_builder.h"

#include <algorithm>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/model/detail/brep_impl.h"
#include "platform/model/detail/component_modifier.h"

namespace lithra {
namespace {

void check_free_uuid(const detail::BRepImpl& impl, const uuid& id, const char* where) {
    if (impl.corners.has(id) || impl.lines.has(id) || impl.surfaces.has(id) ||
        impl.blocks.has(id)) {
        throw QuarzelException("[BRepBuilder::", where, "] The uuid ", id.string(),
                               " already names a component of the model.");
    }
}

template <typename Component>
Component& modifiable(detail::ComponentStore<Component>& store, const uuid& id,
                      const char* where) {
    Component* component = store.find(id);
    if (component == nullptr) {
        throw QuarzelException("[BRepBuilder::", where, "] The model has no ",
                               Component::component_type_static().get(), " with uuid ",
                               id.string(), ".");
    }
    return *component;
}

template <typename Component>
const uuid& add(detail::BRepImpl& impl, detail::ComponentStore<Component>& store,
                const uuid& id, const char* where) {
    check_free_uuid(impl, id, where);
    store.add(detail::ComponentModifier::create<Component>(id));
    return store.components.back()->id();
}

index_t nb_mesh_vertices(const detail::BRepImpl& impl, const uuid& component) {
    if (const auto* corner = impl.corners.find(component))
        return corner->mesh().nb_vertices();
    if (const auto* line = impl.lines.find(component))
        return line->mesh().nb_vertices();
    if (const auto* surface = impl.surfaces.find(component))
        return surface->mesh().nb_vertices();
    if (const auto* block = impl.blocks.find(component))
        return block->mesh().nb_vertices();
    throw QuarzelException(
        "[BRepBuilder::set_unique_vertex] The model has no component with uuid ",
        component.string(), ".");
}

void untie(detail::BRepImpl& impl, const ComponentMeshVertex& cmv) {
    auto found = impl.vertex_to_unique.find(cmv);
    if (found == impl.vertex_to_unique.end())
        return;
    auto& list = impl.unique_vertices[found->second];
    list.erase(std::remove(list.begin(), list.end(), cmv), list.end());
    impl.vertex_to_unique.erase(found);
}

// untie_component forgets every unique-vertex tie of a component whose mesh
// is replaced or which is removed.
void untie_component(detail::BRepImpl& impl, const uuid& component,
                     index_t nb_old_vertices) {
    for (index_t v = 0; v < nb_old_vertices; ++v)
        untie(impl, {component, v});
}

template <typename Component, typename Mesh>
void update_mesh(detail::BRepImpl& impl, detail::ComponentStore<Component>& store,
                 const uuid& id, std::unique_ptr<Mesh> mesh, const char* where) {
    auto& component = modifiable(store, id, where);
    const index_t nb_old = component.mesh().nb_vertices();
    detail::ComponentModifier::set_mesh(component, std::move(mesh));
    untie_component(impl, id, nb_old);
}

template <typename Component>
void remove(detail::BRepImpl& impl, detail::ComponentStore<Component>& store,
            const uuid& id, const char* where) {
    const index_t nb_vertices = modifiable(store, id, where).mesh().nb_vertices();
    untie_component(impl, id, nb_vertices);
    impl.boundary.remove(id);
    impl.internal.remove(id);
    const index_t position = store.index.at(id);
    store.components.erase(store.components.begin() + position);
    store.index.erase(id);
    for (auto& entry : store.index) {
        if (entry.second > position)
            --entry.second;
    }
}

// relate checks both components and that the pair is not already in the
// opposite relation, then records it.
template <typename Item, typename Owner>
void relate(detail::BRepImpl& impl, detail::ComponentStore<Item>& items, const uuid& item,
            detail::ComponentStore<Owner>& owners, const uuid& owner, bool internal,
            const char* where) {
    modifiable(items, item, where);
    modifiable(owners, owner, where);
    const auto& other = internal ? impl.boundary : impl.internal;
    if (other.has(owner, item)) {
        throw QuarzelException(
            "[BRepBuilder::", where, "] The ", Item::component_type_static().get(),
            internal ? " already bounds this " : " already lies inside this ",
            Owner::component_type_static().get(), ".");
    }
    (internal ? impl.internal : impl.boundary).add(owner, item);
}

}  // namespace

BRepBuilder::BRepBuilder(BRep& brep) : brep_(brep) {}

const uuid& BRepBuilder::add_corner() {
    return add_corner(uuid{});
}
const uuid& BRepBuilder::add_corner(const uuid& id) {
    auto& impl = *brep_.impl_;
    return add(impl, impl.corners, id, "add_corner");
}
const uuid& BRepBuilder::add_line() {
    return add_line(uuid{});
}
const uuid& BRepBuilder::add_line(const uuid& id) {
    auto& impl = *brep_.impl_;
    return add(impl, impl.lines, id, "add_line");
}
const uuid& BRepBuilder::add_surface() {
    return add_surface(uuid{});
}
const uuid& BRepBuilder::add_surface(const uuid& id) {
    auto& impl = *brep_.impl_;
    return add(impl, impl.surfaces, id, "add_surface");
}
const uuid& BRepBuilder::add_block() {
    return add_block(uuid{});
}
const uuid& BRepBuilder::add_block(const uuid& id) {
    auto& impl = *brep_.impl_;
    return add(impl, impl.blocks, id, "add_block");
}

void BRepBuilder::remove_corner(const uuid& corner) {
    auto& impl = *brep_.impl_;
    remove(impl, impl.corners, corner, "remove_corner");
}
void BRepBuilder::remove_line(const uuid& line) {
    auto& impl = *brep_.impl_;
    remove(impl, impl.lines, line, "remove_line");
}
void BRepBuilder::remove_surface(const uuid& surface) {
    auto& impl = *brep_.impl_;
    remove(impl, impl.surfaces, surface, "remove_surface");
}
void BRepBuilder::remove_block(const uuid& block) {
    auto& impl = *brep_.impl_;
    remove(impl, impl.blocks, block, "remove_block");
}

void BRepBuilder::set_corner_name(const uuid& corner, std::string name) {
    detail::ComponentModifier::set_name(
        modifiable(brep_.impl_->corners, corner, "set_corner_name"), std::move(name));
}
void BRepBuilder::set_line_name(const uuid& line, std::string name) {
    detail::ComponentModifier::set_name(
        modifiable(brep_.impl_->lines, line, "set_line_name"), std::move(name));
}
void BRepBuilder::set_surface_name(const uuid& surface, std::string name) {
    detail::ComponentModifier::set_name(
        modifiable(brep_.impl_->surfaces, surface, "set_surface_name"), std::move(name));
}
void BRepBuilder::set_block_name(const uuid& block, std::string name) {
    detail::ComponentModifier::set_name(
        modifiable(brep_.impl_->blocks, block, "set_block_name"), std::move(name));
}

void BRepBuilder::update_corner_mesh(const uuid& corner,
                                     std::unique_ptr<PointSet<3>> mesh) {
    auto& impl = *brep_.impl_;
    update_mesh(impl, impl.corners, corner, std::move(mesh), "update_corner_mesh");
}
void BRepBuilder::update_line_mesh(const uuid& line,
                                   std::unique_ptr<EdgedCurve<3>> mesh) {
    auto& impl = *brep_.impl_;
    update_mesh(impl, impl.lines, line, std::move(mesh), "update_line_mesh");
}
void BRepBuilder::update_surface_mesh(const uuid& surface,
                                      std::unique_ptr<SurfaceMesh<3>> mesh) {
    auto& impl = *brep_.impl_;
    update_mesh(impl, impl.surfaces, surface, std::move(mesh), "update_surface_mesh");
}
void BRepBuilder::update_block_mesh(const uuid& block,
                                    std::unique_ptr<SolidMesh<3>> mesh) {
    auto& impl = *brep_.impl_;
    update_mesh(impl, impl.blocks, block, std::move(mesh), "update_block_mesh");
}

void BRepBuilder::add_corner_line_boundary_relationship(const uuid& corner,
                                                        const uuid& line) {
    auto& impl = *brep_.impl_;
    relate(impl, impl.corners, corner, impl.lines, line, false,
           "add_corner_line_boundary_relationship");
}
void BRepBuilder::add_line_surface_boundary_relationship(const uuid& line,
                                                         const uuid& surface) {
    auto& impl = *brep_.impl_;
    relate(impl, impl.lines, line, impl.surfaces, surface, false,
           "add_line_surface_boundary_relationship");
}
void BRepBuilder::add_surface_block_boundary_relationship(const uuid& surface,
                                                          const uuid& block) {
    auto& impl = *brep_.impl_;
    relate(impl, impl.surfaces, surface, impl.blocks, block, false,
           "add_surface_block_boundary_relationship");
}
void BRepBuilder::add_corner_surface_internal_relationship(const uuid& corner,
                                                           const uuid& surface) {
    auto& impl = *brep_.impl_;
    relate(impl, impl.corners, corner, impl.surfaces, surface, true,
           "add_corner_surface_internal_relationship");
}
void BRepBuilder::add_line_surface_internal_relationship(const uuid& line,
                                                         const uuid& surface) {
    auto& impl = *brep_.impl_;
    relate(impl, impl.lines, line, impl.surfaces, surface, true,
           "add_line_surface_internal_relationship");
}
void BRepBuilder::add_corner_block_internal_relationship(const uuid& corner,
                                                         const uuid& block) {
    auto& impl = *brep_.impl_;
    relate(impl, impl.corners, corner, impl.blocks, block, true,
           "add_corner_block_internal_relationship");
}
void BRepBuilder::add_line_block_internal_relationship(const uuid& line,
                                                       const uuid& block) {
    auto& impl = *brep_.impl_;
    relate(impl, impl.lines, line, impl.blocks, block, true,
           "add_line_block_internal_relationship");
}
void BRepBuilder::add_surface_block_internal_relationship(const uuid& surface,
                                                          const uuid& block) {
    auto& impl = *brep_.impl_;
    relate(impl, impl.surfaces, surface, impl.blocks, block, true,
           "add_surface_block_internal_relationship");
}

index_t BRepBuilder::create_unique_vertices(index_t nb) {
    auto& unique_vertices = brep_.impl_->unique_vertices;
    const auto first = static_cast<index_t>(unique_vertices.size());
    if (nb > NO_ID - 1 - first) {
        throw QuarzelException("[BRepBuilder::create_unique_vertices] Cannot create ", nb,
                               " more unique vertices: the index type would overflow.");
    }
    unique_vertices.resize(static_cast<std::size_t>(first) + nb);
    return first;
}

void BRepBuilder::set_unique_vertex(const ComponentMeshVertex& component_mesh_vertex,
                                    index_t unique_vertex) {
    auto& impl = *brep_.impl_;
    if (unique_vertex >= impl.unique_vertices.size()) {
        throw QuarzelException(
            "[BRepBuilder::set_unique_vertex] There is no unique vertex ", unique_vertex,
            " (the model has ", impl.unique_vertices.size(), ").");
    }
    const index_t nb = nb_mesh_vertices(impl, component_mesh_vertex.component_id);
    if (component_mesh_vertex.vertex >= nb) {
        throw QuarzelException(
            "[BRepBuilder::set_unique_vertex] The component mesh has no vertex ",
            component_mesh_vertex.vertex, " (it has ", nb, ").");
    }
    untie(impl, component_mesh_vertex);
    impl.unique_vertices[unique_vertex].push_back(component_mesh_vertex);
    impl.vertex_to_unique.emplace(component_mesh_vertex, unique_vertex);
}

void BRepBuilder::compute_unique_vertices_from_coordinates() {
    auto& impl = *brep_.impl_;
    impl.unique_vertices.clear();
    impl.vertex_to_unique.clear();
    absl::flat_hash_map<Point<3>, index_t> at_point;
    const auto tie_mesh = [&](const uuid& component, const auto& mesh) {
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            Point<3> point = mesh.point(v);
            // -0.0 and 0.0 are equal coordinates: make them hash alike.
            for (local_index_t axis = 0; axis < 3; ++axis)
                point.set_value(axis, point.value(axis) + 0.0);
            auto inserted = at_point.emplace(point, impl.unique_vertices.size());
            if (inserted.second)
                impl.unique_vertices.emplace_back();
            const ComponentMeshVertex cmv{component, v};
            impl.unique_vertices[inserted.first->second].push_back(cmv);
            impl.vertex_to_unique.emplace(cmv, inserted.first->second);
        }
    };
    for (const auto& corner : impl.corners.components)
        tie_mesh(corner->id(), corner->mesh());
    for (const auto& line : impl.lines.components)
        tie_mesh(line->id(), line->mesh());
    for (const auto& surface : impl.surfaces.components)
        tie_mesh(surface->id(), surface->mesh());
    for (const auto& block : impl.blocks.components)
        tie_mesh(block->id(), block->mesh());
}

}  // namespace lithra
