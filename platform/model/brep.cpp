#include "platform/model/brep.h"

#include "platform/basic/quarzel_exception.h"
#include "platform/model/detail/brep_impl.h"
#include "platform/model/detail/component_modifier.h"

namespace lithra {
namespace detail {

std::unique_ptr<BRepImpl> BRepImpl::clone() const {
    auto copy = std::make_unique<BRepImpl>();
    copy->id = id;
    clone_store(corners, copy->corners);
    clone_store(lines, copy->lines);
    clone_store(surfaces, copy->surfaces);
    clone_store(blocks, copy->blocks);
    copy->boundary = boundary;
    copy->internal = internal;
    copy->unique_vertices = unique_vertices;
    copy->vertex_to_unique = vertex_to_unique;
    return copy;
}

}  // namespace detail

namespace {

template <typename Component>
const Component& find_component(const detail::ComponentStore<Component>& store,
                                const uuid& id, const char* where) {
    const Component* component = store.find(id);
    if (component == nullptr) {
        throw QuarzelException("[BRep::", where, "] The model has no ",
                               Component::component_type_static().get(), " with uuid ",
                               id.string(), ".");
    }
    return *component;
}

template <typename Component>
ComponentRange<Component> all_of(const detail::ComponentStore<Component>& store) {
    std::vector<const Component*> list;
    list.reserve(store.components.size());
    for (const auto& component : store.components)
        list.push_back(component.get());
    return ComponentRange<Component>{std::move(list)};
}

// related keeps the ids that are components of the store: a relation table
// holds several kinds (a block's internal items may be surfaces, lines and
// corners) and each query wants one.
template <typename Component>
ComponentRange<Component> related(const detail::ComponentStore<Component>& store,
                                  const std::vector<uuid>& ids) {
    std::vector<const Component*> list;
    for (const auto& id : ids) {
        if (const Component* component = store.find(id))
            list.push_back(component);
    }
    return ComponentRange<Component>{std::move(list)};
}

}  // namespace

BRep::BRep() : impl_(new detail::BRepImpl) {}
BRep::~BRep() = default;
BRep::BRep(BRep&& other) noexcept = default;
BRep& BRep::operator=(BRep&& other) noexcept = default;

BRep BRep::clone() const {
    BRep copy;
    copy.copy_brep(*this);
    return copy;
}

void BRep::copy_brep(const BRep& from) {
    impl_ = from.impl_->clone();
}

const uuid& BRep::id() const {
    return impl_->id;
}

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
ComponentRange<Corner<3>> BRep::corners() const {
    return all_of(impl_->corners);
}
ComponentRange<Line<3>> BRep::lines() const {
    return all_of(impl_->lines);
}
ComponentRange<Surface<3>> BRep::surfaces() const {
    return all_of(impl_->surfaces);
}
ComponentRange<Block<3>> BRep::blocks() const {
    return all_of(impl_->blocks);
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
    return find_component(impl_->corners, id, "corner");
}
const Line<3>& BRep::line(const uuid& id) const {
    return find_component(impl_->lines, id, "line");
}
const Surface<3>& BRep::surface(const uuid& id) const {
    return find_component(impl_->surfaces, id, "surface");
}
const Block<3>& BRep::block(const uuid& id) const {
    return find_component(impl_->blocks, id, "block");
}

ComponentRange<Corner<3>> BRep::boundaries(const Line<3>& line) const {
    return related(impl_->corners, impl_->boundary.items(line.id()));
}
ComponentRange<Line<3>> BRep::boundaries(const Surface<3>& surface) const {
    return related(impl_->lines, impl_->boundary.items(surface.id()));
}
ComponentRange<Surface<3>> BRep::boundaries(const Block<3>& block) const {
    return related(impl_->surfaces, impl_->boundary.items(block.id()));
}
ComponentRange<Line<3>> BRep::incidences(const Corner<3>& corner) const {
    return related(impl_->lines, impl_->boundary.owners(corner.id()));
}
ComponentRange<Surface<3>> BRep::incidences(const Line<3>& line) const {
    return related(impl_->surfaces, impl_->boundary.owners(line.id()));
}
ComponentRange<Block<3>> BRep::incidences(const Surface<3>& surface) const {
    return related(impl_->blocks, impl_->boundary.owners(surface.id()));
}
ComponentRange<Corner<3>> BRep::internal_corners(const Surface<3>& surface) const {
    return related(impl_->corners, impl_->internal.items(surface.id()));
}
ComponentRange<Line<3>> BRep::internal_lines(const Surface<3>& surface) const {
    return related(impl_->lines, impl_->internal.items(surface.id()));
}
ComponentRange<Corner<3>> BRep::internal_corners(const Block<3>& block) const {
    return related(impl_->corners, impl_->internal.items(block.id()));
}
ComponentRange<Line<3>> BRep::internal_lines(const Block<3>& block) const {
    return related(impl_->lines, impl_->internal.items(block.id()));
}
ComponentRange<Surface<3>> BRep::internal_surfaces(const Block<3>& block) const {
    return related(impl_->surfaces, impl_->internal.items(block.id()));
}
ComponentRange<Surface<3>> BRep::embedding_surfaces(const Corner<3>& corner) const {
    return related(impl_->surfaces, impl_->internal.owners(corner.id()));
}
ComponentRange<Surface<3>> BRep::embedding_surfaces(const Line<3>& line) const {
    return related(impl_->surfaces, impl_->internal.owners(line.id()));
}
ComponentRange<Block<3>> BRep::embedding_blocks(const Corner<3>& corner) const {
    return related(impl_->blocks, impl_->internal.owners(corner.id()));
}
ComponentRange<Block<3>> BRep::embedding_blocks(const Line<3>& line) const {
    return related(impl_->blocks, impl_->internal.owners(line.id()));
}
ComponentRange<Block<3>> BRep::embedding_blocks(const Surface<3>& surface) const {
    return related(impl_->blocks, impl_->internal.owners(surface.id()));
}
bool BRep::is_boundary(const Corner<3>& corner, const Line<3>& line) const {
    return impl_->boundary.has(line.id(), corner.id());
}
bool BRep::is_boundary(const Line<3>& line, const Surface<3>& surface) const {
    return impl_->boundary.has(surface.id(), line.id());
}
bool BRep::is_boundary(const Surface<3>& surface, const Block<3>& block) const {
    return impl_->boundary.has(block.id(), surface.id());
}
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

index_t BRep::unique_vertex(const ComponentMeshVertex& component_mesh_vertex) const {
    auto found = impl_->vertex_to_unique.find(component_mesh_vertex);
    return found == impl_->vertex_to_unique.end() ? NO_ID : found->second;
}

const std::vector<ComponentMeshVertex>& BRep::component_mesh_vertices(
    index_t unique_vertex) const {
    if (unique_vertex >= impl_->unique_vertices.size()) {
        throw QuarzelException(
            "[BRep::component_mesh_vertices] There is no unique vertex ", unique_vertex,
            " (the model has ", impl_->unique_vertices.size(), ").");
    }
    return impl_->unique_vertices[unique_vertex];
}

std::vector<index_t> BRep::component_mesh_vertices(index_t unique_vertex,
                                                   const uuid& component_id) const {
    std::vector<index_t> vertices;
    for (const auto& cmv : component_mesh_vertices(unique_vertex)) {
        if (cmv.component_id == component_id)
            vertices.push_back(cmv.vertex);
    }
    return vertices;
}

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
