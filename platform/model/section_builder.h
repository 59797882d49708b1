// section_builder.h: the only way to change a Section.
//
//   Section section;
//   SectionBuilder builder{section};
//   const uuid line = builder.add_line();
//   builder.set_line_mesh(line, std::move(curve));      // curve->id() becomes line
//   const uuid surface = builder.add_surface();
//   builder.set_surface_mesh(surface, std::move(triangles));
//   builder.add_line_surface_boundary_relationship(line, surface);
//   builder.compute_unique_vertices_from_coordinates();
//
// Components are named by uuid. Every call checks its arguments and throws
// QuarzelException before changing anything when a uuid names no component of
// the expected kind, a uuid is already taken, a mesh is null, or a unique
// vertex or mesh vertex index is out of range. Adding a relation twice
// changes nothing. The builder refers to the section, which must outlive it.
#pragma once

#include <memory>
#include <string>

#include "platform/model/section.h"

namespace lithra {

class SectionBuilder {
public:
    explicit SectionBuilder(Section& section);

    // add_corner / add_line / add_surface create a component with an empty
    // mesh (a TriangulatedSurface<2> for a surface) and return its uuid,
    // fresh or the given one. A given uuid must not name any component of
    // the section.
    const uuid& add_corner();
    const uuid& add_corner(const uuid& id);
    const uuid& add_line();
    const uuid& add_line(const uuid& id);
    const uuid& add_surface();
    const uuid& add_surface(const uuid& id);

    void set_corner_name(const uuid& corner, std::string name);
    void set_line_name(const uuid& line, std::string name);
    void set_surface_name(const uuid& surface, std::string name);

    // set_*_mesh take the mesh over, set its id to the component's uuid and
    // untie the old mesh's vertices from their unique vertices (their
    // indices meant vertices of the old mesh).
    void set_corner_mesh(const uuid& corner, std::unique_ptr<PointSet<2>> mesh);
    void set_line_mesh(const uuid& line, std::unique_ptr<EdgedCurve<2>> mesh);
    void set_surface_mesh(const uuid& surface, std::unique_ptr<SurfaceMesh<2>> mesh);

    // The corner is an end of the line.
    void add_corner_line_boundary_relationship(const uuid& corner, const uuid& line);
    // The line is on the border of the surface. A line cannot both bound a
    // surface and lie inside it.
    void add_line_surface_boundary_relationship(const uuid& line, const uuid& surface);
    // The line lies inside the surface (a fault ending in it, a crossing
    // horizon trace) without bounding it.
    void add_line_surface_internal_relationship(const uuid& line, const uuid& surface);
    // The corner lies inside the surface (the free end of an internal line).
    void add_corner_surface_internal_relationship(const uuid& corner,
                                                  const uuid& surface);

    // create_unique_vertices adds nb unique vertices tied to nothing and
    // returns the index of the first.
    index_t create_unique_vertices(index_t nb);
    // set_unique_vertex ties the component mesh vertex to the unique vertex,
    // untying it from an earlier one.
    void set_unique_vertex(const ComponentMeshVertex& component_mesh_vertex,
                           index_t unique_vertex);
    // compute_unique_vertices_from_coordinates replaces all unique vertices:
    // component mesh vertices with exactly equal coordinates share one. Unique
    // vertices are numbered by first appearance, visiting corners, then
    // lines, then surfaces in insertion order, each mesh in vertex order.
    // Expected O(total number of vertices).
    void compute_unique_vertices_from_coordinates();

private:
    Section& section_;
};

}  // namespace lithra
