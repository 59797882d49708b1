/*
 * Changes a Section through its impl_, as its friend. The builder adds components, names them,
 * gives them meshes, relates them and ties their mesh vertices to unique vertices. Each method
 * picks the store of the right kind and hands it, with the section's names and its own method
 * name, to a shared detail helper. Naming looks the component up through component_or_throw, which
 * throws for a uuid not yet added. set_unique_vertex first needs the vertex count of the
 * component's mesh, which the local nb_mesh_vertices finds.
 */
#include "platform/model/section_builder.h"

#include <algorithm>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/model/detail/section_impl.h"

namespace lithra {
namespace {

// Searches the corner, line and surface stores in that order and returns the vertex count of the
// first mesh found. When no store holds the uuid, the message names set_unique_vertex, its only
// caller here.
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

}  // namespace

// Keeps a reference, not a copy: the section must outlive the builder, and every change lands
// directly in its impl.
SectionBuilder::SectionBuilder(Section& section) : section_(section) {}

// The no-argument overloads pass a default-constructed uuid to their uuid overload; the resulting
// id is decided there and in add_component.
const uuid& SectionBuilder::add_corner() {
    return add_corner(uuid{});
}
const uuid& SectionBuilder::add_corner(const uuid& id) {
    auto& impl = *section_.impl_;
    return detail::add_component(impl, impl.corners, id, detail::SECTION_NAMES,
                                 "add_corner");
}
const uuid& SectionBuilder::add_line() {
    return add_line(uuid{});
}
const uuid& SectionBuilder::add_line(const uuid& id) {
    auto& impl = *section_.impl_;
    return detail::add_component(impl, impl.lines, id, detail::SECTION_NAMES, "add_line");
}
const uuid& SectionBuilder::add_surface() {
    return add_surface(uuid{});
}
const uuid& SectionBuilder::add_surface(const uuid& id) {
    auto& impl = *section_.impl_;
    return detail::add_component(impl, impl.surfaces, id, detail::SECTION_NAMES,
                                 "add_surface");
}

// The name is set through ComponentModifier, which Line declares as its friend. The lookup throws
// for an unknown uuid before the name is moved.
void SectionBuilder::set_corner_name(const uuid& corner, std::string name) {
    detail::ComponentModifier::set_name(
        detail::component_or_throw(section_.impl_->corners, corner,
                                   detail::SECTION_NAMES.builder_class,
                                   detail::SECTION_NAMES.noun, "set_corner_name"),
        std::move(name));
}
void SectionBuilder::set_line_name(const uuid& line, std::string name) {
    detail::ComponentModifier::set_name(
        detail::component_or_throw(section_.impl_->lines, line,
                                   detail::SECTION_NAMES.builder_class,
                                   detail::SECTION_NAMES.noun, "set_line_name"),
        std::move(name));
}
void SectionBuilder::set_surface_name(const uuid& surface, std::string name) {
    detail::ComponentModifier::set_name(
        detail::component_or_throw(section_.impl_->surfaces, surface,
                                   detail::SECTION_NAMES.builder_class,
                                   detail::SECTION_NAMES.noun, "set_surface_name"),
        std::move(name));
}

// Ownership of the mesh passes to the section with the call, since the unique_ptr is moved on.
void SectionBuilder::set_corner_mesh(const uuid& corner,
                                     std::unique_ptr<PointSet<2>> mesh) {
    auto& impl = *section_.impl_;
    detail::set_component_mesh(impl, impl.corners, corner, std::move(mesh),
                               detail::SECTION_NAMES, "set_corner_mesh");
}
void SectionBuilder::set_line_mesh(const uuid& line,
                                   std::unique_ptr<EdgedCurve<2>> mesh) {
    auto& impl = *section_.impl_;
    detail::set_component_mesh(impl, impl.lines, line, std::move(mesh),
                               detail::SECTION_NAMES, "set_line_mesh");
}
void SectionBuilder::set_surface_mesh(const uuid& surface,
                                      std::unique_ptr<SurfaceMesh<2>> mesh) {
    auto& impl = *section_.impl_;
    detail::set_component_mesh(impl, impl.surfaces, surface, std::move(mesh),
                               detail::SECTION_NAMES, "set_surface_mesh");
}

// The corner comes before the line it bounds; Section::boundaries(line) later reads such corners
// back from the boundary table under the line. The flag is false in both boundary calls and true
// in both internal ones.
void SectionBuilder::add_corner_line_boundary_relationship(const uuid& corner,
                                                           const uuid& line) {
    auto& impl = *section_.impl_;
    detail::relate(impl, impl.corners, corner, impl.lines, line, false,
                   detail::SECTION_NAMES, "add_corner_line_boundary_relationship");
}

void SectionBuilder::add_line_surface_boundary_relationship(const uuid& line,
                                                            const uuid& surface) {
    auto& impl = *section_.impl_;
    detail::relate(impl, impl.lines, line, impl.surfaces, surface, false,
                   detail::SECTION_NAMES, "add_line_surface_boundary_relationship");
}

// Places a line inside a surface it does not bound, as the fixture's fault lies inside the right
// surface.
void SectionBuilder::add_line_surface_internal_relationship(const uuid& line,
                                                            const uuid& surface) {
    auto& impl = *section_.impl_;
    detail::relate(impl, impl.lines, line, impl.surfaces, surface, true,
                   detail::SECTION_NAMES, "add_line_surface_internal_relationship");
}

void SectionBuilder::add_corner_surface_internal_relationship(const uuid& corner,
                                                              const uuid& surface) {
    auto& impl = *section_.impl_;
    detail::relate(impl, impl.corners, corner, impl.surfaces, surface, true,
                   detail::SECTION_NAMES, "add_corner_surface_internal_relationship");
}

index_t SectionBuilder::create_unique_vertices(index_t nb) {
    return section_.impl_->create_unique_vertices(nb, detail::SECTION_NAMES);
}

// The vertex count is computed before the impl call, so an unknown component throws from
// nb_mesh_vertices before any tie is made. The count goes to ModelCore along with the vertex.
void SectionBuilder::set_unique_vertex(const ComponentMeshVertex& component_mesh_vertex,
                                       index_t unique_vertex) {
    auto& impl = *section_.impl_;
    impl.set_unique_vertex(component_mesh_vertex, unique_vertex,
                           nb_mesh_vertices(impl, component_mesh_vertex.component_id),
                           detail::SECTION_NAMES);
}

// Ties the stores in the order corners, lines, surfaces. In the fixture, the vertices at (1, 0.5)
// are corner 6, points of the middle line and of the fault, vertex 2 of the left mesh and vertices
// 4 and 6 of the right mesh. The section header says all of these share one unique vertex.
void SectionBuilder::compute_unique_vertices_from_coordinates() {
    auto& impl = *section_.impl_;
    detail::CoordinateTies<2> ties{impl};
    ties.tie_store(impl.corners);
    ties.tie_store(impl.lines);
    ties.tie_store(impl.surfaces);
}

}  // namespace lithra
