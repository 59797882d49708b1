// section.h: Section, a 2D model made of corners, lines and surfaces with
// their meshes, the relations between them and the unique vertices that tie
// the component meshes together.
//
//   Section section;
//   SectionBuilder builder{section};
//   const uuid& id = builder.add_surface();
//   ...
//   for (const Line<2>& line : section.boundaries(section.surface(id))) { ... }
//   index_t u = section.unique_vertex({line.id(), 0});
//   for (const ComponentMeshVertex& cmv : section.component_mesh_vertices(u)) { ... }
//
// Relations: a corner may bound lines, a line may bound surfaces (boundary
// and incidence are the two directions of that relation); a line or a corner
// may lie inside a surface without bounding it (internal and embedding, e.g.
// a fault ending inside a surface). Ranges list components in the order the
// relations were added.
//
// Unique vertices: a component mesh vertex (component uuid, vertex index)
// may be tied to one unique vertex; all the mesh vertices at one place of the
// model share it, including the two vertices of a surface mesh split along a
// fault. The section does not check that tied vertices share coordinates.
//
// A Section is changed only through a SectionBuilder. Lookups by uuid of an
// absent component, and unique vertex indices out of range, throw
// QuarzelException. Movable (a moved-from section may only be destroyed or
// assigned to); copies go through clone().
#pragma once

#include <memory>
#include <vector>

#include "platform/geometry/mesh_element.h"
#include "platform/model/component_range.h"
#include "platform/model/corner.h"
#include "platform/model/line.h"
#include "platform/model/surface.h"

namespace lithra {

class SectionBuilder;
namespace detail {
struct SectionImpl;
}  // namespace detail

class Section {
public:
    Section();
    virtual ~Section();
    Section(Section&& other) noexcept;
    Section& operator=(Section&& other) noexcept;
    // Forbids accidental copies of a whole model: use clone().
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    // clone is a deep copy: components with the same uuids, names and mesh
    // copies (attributes included), relations and unique vertices.
    Section clone() const;

    const uuid& id() const;

    index_t nb_corners() const;
    index_t nb_lines() const;
    index_t nb_surfaces() const;
    ComponentRange<Corner<2>> corners() const;
    ComponentRange<Line<2>> lines() const;
    ComponentRange<Surface<2>> surfaces() const;
    bool has_corner(const uuid& id) const;
    bool has_line(const uuid& id) const;
    bool has_surface(const uuid& id) const;
    const Corner<2>& corner(const uuid& id) const;
    const Line<2>& line(const uuid& id) const;
    const Surface<2>& surface(const uuid& id) const;

    // boundaries: the corners at the ends of a line; the lines around a surface.
    ComponentRange<Corner<2>> boundaries(const Line<2>& line) const;
    ComponentRange<Line<2>> boundaries(const Surface<2>& surface) const;
    // incidences: the lines a corner bounds; the surfaces a line bounds.
    ComponentRange<Line<2>> incidences(const Corner<2>& corner) const;
    ComponentRange<Surface<2>> incidences(const Line<2>& line) const;
    // internal_lines / internal_corners: lines and corners lying inside the
    // surface without bounding it.
    ComponentRange<Line<2>> internal_lines(const Surface<2>& surface) const;
    ComponentRange<Corner<2>> internal_corners(const Surface<2>& surface) const;
    // embedding_surfaces: the surfaces a line or corner lies inside.
    ComponentRange<Surface<2>> embedding_surfaces(const Line<2>& line) const;
    ComponentRange<Surface<2>> embedding_surfaces(const Corner<2>& corner) const;
    bool is_boundary(const Corner<2>& corner, const Line<2>& line) const;
    bool is_boundary(const Line<2>& line, const Surface<2>& surface) const;
    bool is_internal(const Corner<2>& corner, const Surface<2>& surface) const;
    bool is_internal(const Line<2>& line, const Surface<2>& surface) const;

    index_t nb_unique_vertices() const;
    // unique_vertex: the unique vertex tied to this component mesh vertex,
    // NO_ID when it has none (also for a component the section does not hold).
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
    BoundingBox<2> bounding_box() const;

protected:
    // copy_section replaces this section's content by a deep copy of from's,
    // for the clone() of derived models.
    void copy_section(const Section& from);

private:
    friend class SectionBuilder;
    std::unique_ptr<detail::SectionImpl> impl_;
};

}  // namespace lithra
