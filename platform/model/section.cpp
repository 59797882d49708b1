/*
 * Answers every Section query from the SectionImpl behind impl_. Counts and ranges read the
 * corner, line and surface stores, and relation queries read the two Relation tables, boundary and
 * internal. Unique-vertex queries forward to the ModelCore part with the section's names. In both
 * tables the owner is the bounded or embedding component, so boundaries and internal lists read
 * items, while incidences and embeddings read owners.
 */
#include "platform/model/section.h"

#include "platform/basic/quarzel_exception.h"
#include "platform/model/detail/section_impl.h"

namespace lithra {
namespace detail {

// Copies the base part first and then fills each component store through clone_store, so the copy
// keeps the same uuids that its relations refer to.
std::unique_ptr<SectionImpl> SectionImpl::clone() const {
    auto copy = std::make_unique<SectionImpl>();
    // Assigns only the ModelCore base: the id, the boundary and internal relations and the unique
    // vertices live there, since SectionImpl itself declares just the three stores.
    static_cast<ModelCore&>(*copy) = *this;
    clone_store(corners, copy->corners);
    clone_store(lines, copy->lines);
    clone_store(surfaces, copy->surfaces);
    return copy;
}

}  // namespace detail

// A new section owns an empty impl; moving transfers impl_ and leaves it null, which is why a
// moved-from section is fit only for destruction or assignment.
Section::Section() : impl_(new detail::SectionImpl) {}
Section::~Section() = default;
Section::Section(Section&& other) noexcept = default;
Section& Section::operator=(Section&& other) noexcept = default;

// Builds a default section and then overwrites its impl, so the empty impl made by the constructor
// is discarded.
Section Section::clone() const {
    Section copy;
    copy.copy_section(*this);
    return copy;
}

void Section::copy_section(const Section& from) {
    impl_ = from.impl_->clone();
}

const uuid& Section::id() const {
    return impl_->id;
}

index_t Section::nb_corners() const {
    return static_cast<index_t>(impl_->corners.components.size());
}
index_t Section::nb_lines() const {
    return static_cast<index_t>(impl_->lines.components.size());
}
index_t Section::nb_surfaces() const {
    return static_cast<index_t>(impl_->surfaces.components.size());
}
ComponentRange<Corner<2>> Section::corners() const {
    return detail::all_components(impl_->corners);
}
ComponentRange<Line<2>> Section::lines() const {
    return detail::all_components(impl_->lines);
}
ComponentRange<Surface<2>> Section::surfaces() const {
    return detail::all_components(impl_->surfaces);
}
bool Section::has_corner(const uuid& id) const {
    return impl_->corners.has(id);
}
bool Section::has_line(const uuid& id) const {
    return impl_->lines.has(id);
}
bool Section::has_surface(const uuid& id) const {
    return impl_->surfaces.has(id);
}
// component_or_throw throws QuarzelException for an absent uuid; the strings name the class, noun
// and kind for that helper.
const Corner<2>& Section::corner(const uuid& id) const {
    return detail::component_or_throw(impl_->corners, id, "Section", "section", "corner");
}
const Line<2>& Section::line(const uuid& id) const {
    return detail::component_or_throw(impl_->lines, id, "Section", "section", "line");
}
const Surface<2>& Section::surface(const uuid& id) const {
    return detail::component_or_throw(impl_->surfaces, id, "Section", "section",
                                      "surface");
}

// The line is the owner and its corners are the items, so boundaries reads items. For example, in
// the split-square fixture boundary.items(middle) holds corners 1 and 4, and
// boundary.owners(middle) holds left and right.
ComponentRange<Corner<2>> Section::boundaries(const Line<2>& line) const {
    return detail::related_components(impl_->corners, impl_->boundary.items(line.id()));
}
ComponentRange<Line<2>> Section::boundaries(const Surface<2>& surface) const {
    return detail::related_components(impl_->lines, impl_->boundary.items(surface.id()));
}
ComponentRange<Line<2>> Section::incidences(const Corner<2>& corner) const {
    return detail::related_components(impl_->lines, impl_->boundary.owners(corner.id()));
}
ComponentRange<Surface<2>> Section::incidences(const Line<2>& line) const {
    return detail::related_components(impl_->surfaces, impl_->boundary.owners(line.id()));
}
// Both internal queries read the same item list of the surface; in the fixture, the right
// surface's list holds the fault line and corner 7. Only the store passed differs.
ComponentRange<Line<2>> Section::internal_lines(const Surface<2>& surface) const {
    return detail::related_components(impl_->lines, impl_->internal.items(surface.id()));
}
ComponentRange<Corner<2>> Section::internal_corners(const Surface<2>& surface) const {
    return detail::related_components(impl_->corners,
                                      impl_->internal.items(surface.id()));
}
ComponentRange<Surface<2>> Section::embedding_surfaces(const Line<2>& line) const {
    return detail::related_components(impl_->surfaces, impl_->internal.owners(line.id()));
}
ComponentRange<Surface<2>> Section::embedding_surfaces(const Corner<2>& corner) const {
    return detail::related_components(impl_->surfaces,
                                      impl_->internal.owners(corner.id()));
}
// The arguments are swapped into (owner, item) order; has scans the line's item list, so the cost
// grows with the number of its boundaries.
bool Section::is_boundary(const Corner<2>& corner, const Line<2>& line) const {
    return impl_->boundary.has(line.id(), corner.id());
}
bool Section::is_boundary(const Line<2>& line, const Surface<2>& surface) const {
    return impl_->boundary.has(surface.id(), line.id());
}
bool Section::is_internal(const Corner<2>& corner, const Surface<2>& surface) const {
    return impl_->internal.has(surface.id(), corner.id());
}
bool Section::is_internal(const Line<2>& line, const Surface<2>& surface) const {
    return impl_->internal.has(surface.id(), line.id());
}

index_t Section::nb_unique_vertices() const {
    return static_cast<index_t>(impl_->unique_vertices.size());
}

index_t Section::unique_vertex(const ComponentMeshVertex& component_mesh_vertex) const {
    return impl_->unique_vertex(component_mesh_vertex);
}

const std::vector<ComponentMeshVertex>& Section::component_mesh_vertices(
    index_t unique_vertex) const {
    return impl_->component_mesh_vertices(unique_vertex, detail::SECTION_NAMES);
}

// Returns a new vector of this component's vertex indices only. A split surface mesh can give
// several, as vertices 4 and 6 of the fixture's right surface at (1, 0.5).
std::vector<index_t> Section::component_mesh_vertices(index_t unique_vertex,
                                                      const uuid& component_id) const {
    return impl_->component_mesh_vertices(unique_vertex, component_id,
                                          detail::SECTION_NAMES);
}

// Starts from an empty box and widens it with each mesh's own box: corners first, then lines, then
// surfaces.
BoundingBox<2> Section::bounding_box() const {
    BoundingBox<2> box;
    for (const auto& corner : impl_->corners.components) {
        box.add_box(corner->mesh().bounding_box());
    }
    for (const auto& line : impl_->lines.components) {
        box.add_box(line->mesh().bounding_box());
    }
    for (const auto& surface : impl_->surfaces.components) {
        box.add_box(surface->mesh().bounding_box());
    }
    return box;
}

}  // namespace lithra
