// brep.h: BRep, a 3D boundary representation made of corners, lines,
// surfaces and blocks with their meshes, the relations between them and the
// unique vertices that tie the component meshes together.
//
//   BRep brep;
//   BRepBuilder builder{brep};
//   const uuid& id = builder.add_block();
//   ...
//   for (const Surface<3>& surface : brep.boundaries(brep.block(id))) { ... }
//   index_t u = brep.unique_vertex({surface.id(), 0});
//   for (const ComponentMeshVertex& cmv : brep.component_mesh_vertices(u)) { ... }
//
// Relations: a corner may bound lines, a line surfaces, a surface blocks
// (boundary and incidence are the two directions of that relation); a
// corner or line may lie inside a surface, and a corner, line or surface
// inside a block, without bounding it (internal and embedding: a fault
// ending inside a block). Ranges list components in the order the relations
// were added.
//
// Unique vertices: a component mesh vertex (component uuid, vertex index)
// may be tied to one unique vertex; all the mesh vertices at one place of the
// model share it, including the vertices of a block mesh split along a
// fault. The model does not check that tied vertices share coordinates.
//
// A BRep is changed only through a BRepBuilder. Lookups by uuid of an absent
// component, and unique vertex indices out of range, throw QuarzelException.
// Movable (a moved-from model may only be destroyed or assigned to); copies
// go through clone().
#pragma once

#include <memory>
#include <vector>

#include "platform/geometry/mesh_element.h"
#include "platform/model/block.h"
#include "platform/model/component_range.h"
#include "platform/model/corner.h"
#include "platform/model/line.h"
#include "platform/model/surface.h"

namespace lithra {

class BRepBuilder;
namespace detail {
struct BRepImpl;
}  // namespace detail

class BRep {
public:
    BRep();
    virtual ~BRep();
    BRep(BRep&& other) noexcept;
    BRep& operator=(BRep&& other) noexcept;
    // Forbids accidental copies of a whole model: use clone().
    BRep(const BRep&) = delete;
    BRep& operator=(const BRep&) = delete;

    // clone is a deep copy: components with the same uuids, names and mesh
    // copies (attributes included), relations and unique vertices.
    BRep clone() const;

    const uuid& id() const;

    index_t nb_corners() const;
    index_t nb_lines() const;
    index_t nb_surfaces() const;
    index_t nb_blocks() const;
    ComponentRange<Corner<3>> corners() const;
    ComponentRange<Line<3>> lines() const;
    ComponentRange<Surface<3>> surfaces() const;
    ComponentRange<Block<3>> blocks() const;
    bool has_corner(const uuid& id) const;
    bool has_line(const uuid& id) const;
    bool has_surface(const uuid& id) const;
    bool has_block(const uuid& id) const;
    const Corner<3>& corner(const uuid& id) const;
    const Line<3>& line(const uuid& id) const;
    const Surface<3>& surface(const uuid& id) const;
    const Block<3>& block(const uuid& id) const;

    // boundaries: the corners at the ends of a line; the lines around a
    // surface; the surfaces around a block.
    ComponentRange<Corner<3>> boundaries(const Line<3>& line) const;
    ComponentRange<Line<3>> boundaries(const Surface<3>& surface) const;
    ComponentRange<Surface<3>> boundaries(const Block<3>& block) const;
    // incidences: the lines a corner bounds; the surfaces a line bounds; the
    // blocks a surface bounds.
    ComponentRange<Line<3>> incidences(const Corner<3>& corner) const;
    ComponentRange<Surface<3>> incidences(const Line<3>& line) const;
    ComponentRange<Block<3>> incidences(const Surface<3>& surface) const;
    // internal_*: components lying inside a surface or a block without
    // bounding it.
    ComponentRange<Corner<3>> internal_corners(const Surface<3>& surface) const;
    ComponentRange<Line<3>> internal_lines(const Surface<3>& surface) const;
    ComponentRange<Corner<3>> internal_corners(const Block<3>& block) const;
    ComponentRange<Line<3>> internal_lines(const Block<3>& block) const;
    ComponentRange<Surface<3>> internal_surfaces(const Block<3>& block) const;
    // embedding_*: the surfaces or blocks a component lies inside.
    ComponentRange<Surface<3>> embedding_surfaces(const Corner<3>& corner) const;
    ComponentRange<Surface<3>> embedding_surfaces(const Line<3>& line) const;
    ComponentRange<Block<3>> embedding_blocks(const Corner<3>& corner) const;
    ComponentRange<Block<3>> embedding_blocks(const Line<3>& line) const;
    ComponentRange<Block<3>> embedding_blocks(const Surface<3>& surface) const;
    bool is_boundary(const Corner<3>& corner, const Line<3>& line) const;
    bool is_boundary(const Line<3>& line, const Surface<3>& surface) const;
    bool is_boundary(const Surface<3>& surface, const Block<3>& block) const;
    bool is_internal(const Corner<3>& corner, const Surface<3>& surface) const;
    bool is_internal(const Line<3>& line, const Surface<3>& surface) const;
    bool is_internal(const Corner<3>& corner, const Block<3>& block) const;
    bool is_internal(const Line<3>& line, const Block<3>& block) const;
    bool is_internal(const Surface<3>& surface, const Block<3>& block) const;

    index_t nb_unique_vertices() const;
    // unique_vertex: the unique vertex tied to this component mesh vertex,
    // NO_ID when it has none (also for a component the model does not hold).
    index_t unique_vertex(const ComponentMeshVertex& component_mesh_vertex) const;
    // component_mesh_vertices: every component mesh vertex tied to the unique
    // vertex, in the order they were tied.
    const std::vector<ComponentMeshVertex>& component_mesh_vertices(
        index_t unique_vertex) const;
    // component_mesh_vertices of one component: its mesh vertices tied to the
    // unique vertex (several where its mesh is split).
    std::vector<index_t> component_mesh_vertices(index_t unique_vertex,
                                                 const uuid& component_id) const;

    // bounding_box of the meshes of all components; empty when none has a
    // vertex. O(total number of vertices).
    BoundingBox<3> bounding_box() const;

protected:
    // copy_brep replaces this model's content by a deep copy of from's, for
    // the clone() of derived models.
    void copy_brep(const BRep& from);

private:
    friend class BRepBuilder;
    std::unique_ptr<detail::BRepImpl> impl_;
};

}  // namespace lithra
