/*
 * Implements the BRep queries by forwarding to the BRepImpl held in impl_. That impl holds the
 * component stores, the boundary and internal relations, and the unique vertex table. Each
 * relation keeps the containing or bounded component as owner and the other as item, so boundaries
 * and internal_* read the items of an owner, while incidences and embedding_* read the owners of
 * an item. Copies go through BRepImpl::clone; moves transfer impl_ and leave the source without
 * one.
 */
#include "platform/model/brep.h"

#include "platform/basic/quarzel_exception.h"
#include "platform/model/detail/brep_impl.h"

namespace lithra {
namespace detail {

// Assigning through the ModelCore reference copies only that base part. The four component stores
// are then copied by clone_store, so a new component kind needs its own clone_store line here.
std::unique_ptr<BRepImpl> BRepImpl::clone() const {
    auto copy = std::make_unique<BRepImpl>();
    static_cast<ModelCore&>(*copy) = *this;
    clone_store(corners, copy->corners);
    clone_store(lines, copy->lines);
    clone_store(surfaces, copy->surfaces);
    clone_store(blocks, copy->blocks);
    return copy;
}

}  // namespace detail

// Every constructed BRep owns an impl; only a moved-from one has a null impl_, and any query on it
// would dereference it.
BRep::BRep() : impl_(new detail::BRepImpl) {}
BRep::~BRep() = default;
// The defaulted moves transfer the unique_ptr, so the source's impl_ becomes null.
BRep::BRep(BRep&& other) noexcept = default;
BRep& BRep::operator=(BRep&& other) noexcept = default;

// The impl that the default constructor made for copy is replaced at once by the clone.
BRep BRep::clone() const {
    BRep copy;
    copy.copy_brep(*this);
    return copy;
}

void BRep::copy_brep(const BRep& from) {
    // Reassigning impl_ destroys the previous impl and everything it held.
    impl_ = from.impl_->clone();
}

const uuid& BRep::id() const {
    return impl_->id;
}

// Each count is the store size narrowed to index_t.
index_t BRep::nb_corners() const {
    return static_cast<index_t>(impl_->corners.components.size());
}
index_t BRep::nb_lines() const {
    return static_cast<index_t>(impl_->lines.components.size());
}
index_t BRep::nb_surfaces() const {
    return static_cast<index_t>(impl_->surfaces.components.size());
}
index_t BRep::nb_blocks() const {
    return static_cast<index_t>(impl_->blocks.components.size());
}
// all_components lists a store's components in its stored order.
ComponentRange<Corner<3>> BRep::corners() const {
    return detail::all_components(impl_->corners);
}
ComponentRange<Line<3>> BRep::lines() const {
    return detail::all_components(impl_->lines);
}
ComponentRange<Surface<3>> BRep::surfaces() const {
    return detail::all_components(impl_->surfaces);
}
ComponentRange<Block<3>> BRep::blocks() const {
    return detail::all_components(impl_->blocks);
}
bool BRep::has_corner(const uuid& id) const {
    return impl_->corners.has(id);
}
bool BRep::has_line(const uuid& id) const {
    return impl_->lines.has(id);
}
bool BRep::has_surface(const uuid& id) const {
    return impl_->surfaces.has(id);
}
bool BRep::has_block(const uuid& id) const {
    return impl_->blocks.has(id);
}
const Corner<3>& BRep::corner(const uuid& id) const {
    return detail::component_or_throw(impl_->corners, id, "BRep", "model", "corner");
}
const Line<3>& BRep::line(const uuid& id) const {
    return detail::component_or_throw(impl_->lines, id, "BRep", "model", "line");
}
const Surface<3>& BRep::surface(const uuid& id) const {
    return detail::component_or_throw(impl_->surfaces, id, "BRep", "model", "surface");
}
const Block<3>& BRep::block(const uuid& id) const {
    return detail::component_or_throw(impl_->blocks, id, "BRep", "model", "block");
}

// boundary.items(owner) gives, for a line, its end corners; the line is the owner.
ComponentRange<Corner<3>> BRep::boundaries(const Line<3>& line) const {
    return detail::related_components(impl_->corners, impl_->boundary.items(line.id()));
}
ComponentRange<Line<3>> BRep::boundaries(const Surface<3>& surface) const {
    return detail::related_components(impl_->lines, impl_->boundary.items(surface.id()));
}
ComponentRange<Surface<3>> BRep::boundaries(const Block<3>& block) const {
    return detail::related_components(impl_->surfaces, impl_->boundary.items(block.id()));
}
// owners(item) reads the same boundary relation backwards, from the bounding component to the
// components it bounds.
ComponentRange<Line<3>> BRep::incidences(const Corner<3>& corner) const {
    return detail::related_components(impl_->lines, impl_->boundary.owners(corner.id()));
}
ComponentRange<Surface<3>> BRep::incidences(const Line<3>& line) const {
    return detail::related_components(impl_->surfaces, impl_->boundary.owners(line.id()));
}
ComponentRange<Block<3>> BRep::incidences(const Surface<3>& surface) const {
    return detail::related_components(impl_->blocks,
                                      impl_->boundary.owners(surface.id()));
}
// In the internal relation the surface or block is the owner, and the components lying inside it
// are the items.
ComponentRange<Corner<3>> BRep::internal_corners(const Surface<3>& surface) const {
    return detail::related_components(impl_->corners,
                                      impl_->internal.items(surface.id()));
}
ComponentRange<Line<3>> BRep::internal_lines(const Surface<3>& surface) const {
    return detail::related_components(impl_->lines, impl_->internal.items(surface.id()));
}
ComponentRange<Corner<3>> BRep::internal_corners(const Block<3>& block) const {
    return detail::related_components(impl_->corners, impl_->internal.items(block.id()));
}
ComponentRange<Line<3>> BRep::internal_lines(const Block<3>& block) const {
    return detail::related_components(impl_->lines, impl_->internal.items(block.id()));
}
ComponentRange<Surface<3>> BRep::internal_surfaces(const Block<3>& block) const {
    return detail::related_components(impl_->surfaces, impl_->internal.items(block.id()));
}
// Embedding queries read the internal relation backwards, giving the owners of a contained corner,
// line or surface.
ComponentRange<Surface<3>> BRep::embedding_surfaces(const Corner<3>& corner) const {
    return detail::related_components(impl_->surfaces,
                                      impl_->internal.owners(corner.id()));
}
ComponentRange<Surface<3>> BRep::embedding_surfaces(const Line<3>& line) const {
    return detail::related_components(impl_->surfaces, impl_->internal.owners(line.id()));
}
ComponentRange<Block<3>> BRep::embedding_blocks(const Corner<3>& corner) const {
    return detail::related_components(impl_->blocks, impl_->internal.owners(corner.id()));
}
ComponentRange<Block<3>> BRep::embedding_blocks(const Line<3>& line) const {
    return detail::related_components(impl_->blocks, impl_->internal.owners(line.id()));
}
ComponentRange<Block<3>> BRep::embedding_blocks(const Surface<3>& surface) const {
    return detail::related_components(impl_->blocks,
                                      impl_->internal.owners(surface.id()));
}
// has takes the owner first and the item second, the reverse of this method's parameter order, so
// is_boundary(corner, line) asks whether line lists corner.
bool BRep::is_boundary(const Corner<3>& corner, const Line<3>& line) const {
    return impl_->boundary.has(line.id(), corner.id());
}
bool BRep::is_boundary(const Line<3>& line, const Surface<3>& surface) const {
    return impl_->boundary.has(surface.id(), line.id());
}
bool BRep::is_boundary(const Surface<3>& surface, const Block<3>& block) const {
    return impl_->boundary.has(block.id(), surface.id());
}
// As with is_boundary, the container goes first in has: is_internal(corner, surface) asks whether
// surface lists corner.
bool BRep::is_internal(const Corner<3>& corner, const Surface<3>& surface) const {
    return impl_->internal.has(surface.id(), corner.id());
}
bool BRep::is_internal(const Line<3>& line, const Surface<3>& surface) const {
    return impl_->internal.has(surface.id(), line.id());
}
bool BRep::is_internal(const Corner<3>& corner, const Block<3>& block) const {
    return impl_->internal.has(block.id(), corner.id());
}
bool BRep::is_internal(const Line<3>& line, const Block<3>& block) const {
    return impl_->internal.has(block.id(), line.id());
}
bool BRep::is_internal(const Surface<3>& surface, const Block<3>& block) const {
    return impl_->internal.has(block.id(), surface.id());
}

index_t BRep::nb_unique_vertices() const {
    return static_cast<index_t>(impl_->unique_vertices.size());
}

// The impl resolves the (component uuid, vertex index) pair directly, without consulting any
// component store.
index_t BRep::unique_vertex(const ComponentMeshVertex& component_mesh_vertex) const {
    return impl_->unique_vertex(component_mesh_vertex);
}

// The returned reference points into the impl, so copy_brep or a move assignment onto this model
// destroys what it refers to.
const std::vector<ComponentMeshVertex>& BRep::component_mesh_vertices(
    index_t unique_vertex) const {
    return impl_->component_mesh_vertices(unique_vertex, detail::BREP_NAMES);
}

// Returns a new vector by value holding only the vertex indices of component_id that are tied to
// unique_vertex.
std::vector<index_t> BRep::component_mesh_vertices(index_t unique_vertex,
                                                   const uuid& component_id) const {
    return impl_->component_mesh_vertices(unique_vertex, component_id,
                                          detail::BREP_NAMES);
}

// Adds the mesh boxes of corners, lines, surfaces and blocks in turn; the order does not change
// the union.
BoundingBox<3> BRep::bounding_box() const {
    BoundingBox<3> box;
    for (const auto& corner : impl_->corners.components)
        box.add_box(corner->mesh().bounding_box());
    for (const auto& line : impl_->lines.components)
        box.add_box(line->mesh().bounding_box());
    for (const auto& surface : impl_->surfaces.components)
        box.add_box(surface->mesh().bounding_box());
    for (const auto& block : impl_->blocks.components)
        box.add_box(block->mesh().bounding_box());
    return box;
}

}  // namespace lithra
