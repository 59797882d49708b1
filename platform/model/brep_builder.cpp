/*
 * Implements BRepBuilder by handing each call to the model's detail::BRepImpl through shared
 * detail helpers (add_component, set_component_mesh, relate, component_or_throw), passing
 * BREP_NAMES and the calling method's name so that error messages can name the call. Two local
 * helpers cover what the shared ones do not. nb_mesh_vertices finds a component's vertex count
 * across all four stores. remove deletes a component from its store after untying its vertices and
 * dropping its relations. Each store keeps its components in a vector plus an index map from uuid
 * to vector position, and remove keeps the two consistent.
 */
#include "platform/model/brep_builder.h"

#include <algorithm>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/model/detail/brep_impl.h"

namespace lithra {
namespace {

// Searches corners, lines, surfaces and then blocks, returning the vertex count of the first
// match. The message names set_unique_vertex because that is its only caller here. The throw
// happens before impl.set_unique_vertex runs, so an unknown uuid changes nothing.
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

// The order of steps matters. component_or_throw runs first, so an unknown uuid throws before
// anything changes. The vertex count is read while the mesh still exists, because untying needs
// it. Relations are then dropped from both graphs, and only then is the component erased.
template <typename Component>
void remove(detail::BRepImpl& impl, detail::ComponentStore<Component>& store,
            const uuid& id, const char* where) {
    const index_t nb_vertices =
        detail::component_or_throw(store, id, detail::BREP_NAMES.builder_class,
                                   detail::BREP_NAMES.noun, where)
            .mesh()
            .nb_vertices();
    impl.untie_component(id, nb_vertices);
    impl.boundary.remove(id);
    impl.internal.remove(id);
    // The index lookup cannot miss here, since component_or_throw has just found the id in this
    // store.
    const index_t position = store.index.at(id);
    store.components.erase(store.components.begin() + position);
    store.index.erase(id);
    // Erasing from the vector shifts every later component down by one, so each index entry above
    // the removed position is decremented. For example, with positions 0, 1 and 2, removing 1
    // turns entry 2 into 1 and leaves 0 alone. The remaining components keep their insertion
    // order, and this loop costs O(components) per removal.
    for (auto& entry : store.index) {
        if (entry.second > position)
            --entry.second;
    }
}

}  // namespace

BRepBuilder::BRepBuilder(BRep& brep) : brep_(brep) {}

const uuid& BRepBuilder::add_corner() {
    return add_corner(uuid{});
}
const uuid& BRepBuilder::add_corner(const uuid& id) {
    auto& impl = *brep_.impl_;
    // add_component gets the whole impl and not only the corner store, because a given uuid is
    // refused when any kind of component already uses it.
    return detail::add_component(impl, impl.corners, id, detail::BREP_NAMES,
                                 "add_corner");
}
const uuid& BRepBuilder::add_line() {
    return add_line(uuid{});
}
const uuid& BRepBuilder::add_line(const uuid& id) {
    auto& impl = *brep_.impl_;
    return detail::add_component(impl, impl.lines, id, detail::BREP_NAMES, "add_line");
}
const uuid& BRepBuilder::add_surface() {
    return add_surface(uuid{});
}
const uuid& BRepBuilder::add_surface(const uuid& id) {
    auto& impl = *brep_.impl_;
    return detail::add_component(impl, impl.surfaces, id, detail::BREP_NAMES,
                                 "add_surface");
}
const uuid& BRepBuilder::add_block() {
    return add_block(uuid{});
}
const uuid& BRepBuilder::add_block(const uuid& id) {
    auto& impl = *brep_.impl_;
    return detail::add_component(impl, impl.blocks, id, detail::BREP_NAMES, "add_block");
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

// component_or_throw throws on a uuid that is not a corner before set_name runs. ComponentModifier
// is the friend that may call Component's private set_name.
void BRepBuilder::set_corner_name(const uuid& corner, std::string name) {
    detail::ComponentModifier::set_name(
        detail::component_or_throw(brep_.impl_->corners, corner,
                                   detail::BREP_NAMES.builder_class,
                                   detail::BREP_NAMES.noun, "set_corner_name"),
        std::move(name));
}
void BRepBuilder::set_line_name(const uuid& line, std::string name) {
    detail::ComponentModifier::set_name(
        detail::component_or_throw(brep_.impl_->lines, line,
                                   detail::BREP_NAMES.builder_class,
                                   detail::BREP_NAMES.noun, "set_line_name"),
        std::move(name));
}
void BRepBuilder::set_surface_name(const uuid& surface, std::string name) {
    detail::ComponentModifier::set_name(
        detail::component_or_throw(brep_.impl_->surfaces, surface,
                                   detail::BREP_NAMES.builder_class,
                                   detail::BREP_NAMES.noun, "set_surface_name"),
        std::move(name));
}
void BRepBuilder::set_block_name(const uuid& block, std::string name) {
    detail::ComponentModifier::set_name(
        detail::component_or_throw(brep_.impl_->blocks, block,
                                   detail::BREP_NAMES.builder_class,
                                   detail::BREP_NAMES.noun, "set_block_name"),
        std::move(name));
}

// set_component_mesh gets the whole impl, not only the store, so it can untie the old mesh's
// vertices. A null mesh throws.
void BRepBuilder::update_corner_mesh(const uuid& corner,
                                     std::unique_ptr<PointSet<3>> mesh) {
    auto& impl = *brep_.impl_;
    detail::set_component_mesh(impl, impl.corners, corner, std::move(mesh),
                               detail::BREP_NAMES, "update_corner_mesh");
}
void BRepBuilder::update_line_mesh(const uuid& line,
                                   std::unique_ptr<EdgedCurve<3>> mesh) {
    auto& impl = *brep_.impl_;
    detail::set_component_mesh(impl, impl.lines, line, std::move(mesh),
                               detail::BREP_NAMES, "update_line_mesh");
}
void BRepBuilder::update_surface_mesh(const uuid& surface,
                                      std::unique_ptr<SurfaceMesh<3>> mesh) {
    auto& impl = *brep_.impl_;
    detail::set_component_mesh(impl, impl.surfaces, surface, std::move(mesh),
                               detail::BREP_NAMES, "update_surface_mesh");
}
void BRepBuilder::update_block_mesh(const uuid& block,
                                    std::unique_ptr<SolidMesh<3>> mesh) {
    auto& impl = *brep_.impl_;
    detail::set_component_mesh(impl, impl.blocks, block, std::move(mesh),
                               detail::BREP_NAMES, "update_block_mesh");
}

// In relate, the first store and uuid give the bounding or inner component, and the bool picks the
// relation: false makes it a boundary, true makes it internal.
void BRepBuilder::add_corner_line_boundary_relationship(const uuid& corner,
                                                        const uuid& line) {
    auto& impl = *brep_.impl_;
    detail::relate(impl, impl.corners, corner, impl.lines, line, false,
                   detail::BREP_NAMES, "add_corner_line_boundary_relationship");
}
void BRepBuilder::add_line_surface_boundary_relationship(const uuid& line,
                                                         const uuid& surface) {
    auto& impl = *brep_.impl_;
    detail::relate(impl, impl.lines, line, impl.surfaces, surface, false,
                   detail::BREP_NAMES, "add_line_surface_boundary_relationship");
}
void BRepBuilder::add_surface_block_boundary_relationship(const uuid& surface,
                                                          const uuid& block) {
    auto& impl = *brep_.impl_;
    detail::relate(impl, impl.surfaces, surface, impl.blocks, block, false,
                   detail::BREP_NAMES, "add_surface_block_boundary_relationship");
}
// Passing true makes this an internal relation, which relate refuses when the pair already has a
// boundary relation.
void BRepBuilder::add_corner_surface_internal_relationship(const uuid& corner,
                                                           const uuid& surface) {
    auto& impl = *brep_.impl_;
    detail::relate(impl, impl.corners, corner, impl.surfaces, surface, true,
                   detail::BREP_NAMES, "add_corner_surface_internal_relationship");
}
void BRepBuilder::add_line_surface_internal_relationship(const uuid& line,
                                                         const uuid& surface) {
    auto& impl = *brep_.impl_;
    detail::relate(impl, impl.lines, line, impl.surfaces, surface, true,
                   detail::BREP_NAMES, "add_line_surface_internal_relationship");
}
void BRepBuilder::add_corner_block_internal_relationship(const uuid& corner,
                                                         const uuid& block) {
    auto& impl = *brep_.impl_;
    detail::relate(impl, impl.corners, corner, impl.blocks, block, true,
                   detail::BREP_NAMES, "add_corner_block_internal_relationship");
}
void BRepBuilder::add_line_block_internal_relationship(const uuid& line,
                                                       const uuid& block) {
    auto& impl = *brep_.impl_;
    detail::relate(impl, impl.lines, line, impl.blocks, block, true, detail::BREP_NAMES,
                   "add_line_block_internal_relationship");
}
void BRepBuilder::add_surface_block_internal_relationship(const uuid& surface,
                                                          const uuid& block) {
    auto& impl = *brep_.impl_;
    detail::relate(impl, impl.surfaces, surface, impl.blocks, block, true,
                   detail::BREP_NAMES, "add_surface_block_internal_relationship");
}

index_t BRepBuilder::create_unique_vertices(index_t nb) {
    return brep_.impl_->create_unique_vertices(nb, detail::BREP_NAMES);
}

// ComponentMeshVertex carries only a uuid, so the vertex count is found by searching every kind.
// impl.set_unique_vertex uses that count to reject an out-of-range mesh vertex index.
void BRepBuilder::set_unique_vertex(const ComponentMeshVertex& component_mesh_vertex,
                                    index_t unique_vertex) {
    auto& impl = *brep_.impl_;
    impl.set_unique_vertex(component_mesh_vertex, unique_vertex,
                           nb_mesh_vertices(impl, component_mesh_vertex.component_id),
                           detail::BREP_NAMES);
}

// The stores are tied in the order corners, lines, surfaces, blocks, because unique vertices are
// numbered by first appearance. Reordering these calls would renumber them.
void BRepBuilder::compute_unique_vertices_from_coordinates() {
    auto& impl = *brep_.impl_;
    detail::CoordinateTies<3> ties{impl};
    ties.tie_store(impl.corners);
    ties.tie_store(impl.lines);
    ties.tie_store(impl.surfaces);
    ties.tie_store(impl.blocks);
}

}  // namespace lithra
