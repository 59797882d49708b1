// brep_builder.h: the only way to change a BRep.
//
//   BRep brep;
//   BRepBuilder builder{brep};
//   const uuid surface = builder.add_surface();
//   builder.update_surface_mesh(surface, std::move(triangles)); // mesh id becomes
//   surface const uuid block = builder.add_block(); builder.update_block_mesh(block,
//   std::move(tetrahedra)); builder.add_surface_block_boundary_relationship(surface,
//   block); builder.compute_unique_vertices_from_coordinates();
//
// Components are named by uuid. Every call checks its arguments and throws
// QuarzelException before changing anything when a uuid names no component of
// the expected kind, a uuid is already taken, a mesh is null, or a unique
// vertex or mesh vertex index is out of range. Adding a relation twice
// changes nothing. The builder refers to the model, which must outlive it.
#pragma once

#include <memory>
#include <string>

#include "platform/model/brep.h"

namespace lithra {

class BRepBuilder {
public:
    explicit BRepBuilder(BRep& brep);
    virtual ~BRepBuilder() = default;

    // add_* create a component with an empty mesh (a TriangulatedSurface<3>
    // for a surface, a TetrahedralSolid<3> for a block) and return its uuid,
    // fresh or the given one. A given uuid must not name any component of
    // the model.
    const uuid& add_corner();
    const uuid& add_corner(const uuid& id);
    const uuid& add_line();
    const uuid& add_line(const uuid& id);
    const uuid& add_surface();
    const uuid& add_surface(const uuid& id);
    const uuid& add_block();
    const uuid& add_block(const uuid& id);

    // remove_* delete the component with its relations (both ways) and the
    // ties of its mesh vertices; unique vertices keep their indices, some
    // possibly tied to nothing afterwards.
    void remove_corner(const uuid& corner);
    void remove_line(const uuid& line);
    void remove_surface(const uuid& surface);
    void remove_block(const uuid& block);

    void set_corner_name(const uuid& corner, std::string name);
    void set_line_name(const uuid& line, std::string name);
    void set_surface_name(const uuid& surface, std::string name);
    void set_block_name(const uuid& block, std::string name);

    // update_*_mesh take the mesh over, set its id to the component's uuid
    // and untie the old mesh's vertices from their unique vertices (their
    // indices meant vertices of the old mesh).
    void update_corner_mesh(const uuid& corner, std::unique_ptr<PointSet<3>> mesh);
    void update_line_mesh(const uuid& line, std::unique_ptr<EdgedCurve<3>> mesh);
    void update_surface_mesh(const uuid& surface, std::unique_ptr<SurfaceMesh<3>> mesh);
    void update_block_mesh(const uuid& block, std::unique_ptr<SolidMesh<3>> mesh);

    // Boundary relations: the first component bounds the second.
    void add_corner_line_boundary_relationship(const uuid& corner, const uuid& line);
    void add_line_surface_boundary_relationship(const uuid& line, const uuid& surface);
    void add_surface_block_boundary_relationship(const uuid& surface, const uuid& block);
    // Internal relations: the first component lies inside the second without
    // bounding it. A component cannot both bound another and lie inside it.
    void add_corner_surface_internal_relationship(const uuid& corner,
                                                  const uuid& surface);
    void add_line_surface_internal_relationship(const uuid& line, const uuid& surface);
    void add_corner_block_internal_relationship(const uuid& corner, const uuid& block);
    void add_line_block_internal_relationship(const uuid& line, const uuid& block);
    void add_surface_block_internal_relationship(const uuid& surface, const uuid& block);

    // create_unique_vertices adds nb unique vertices tied to nothing and
    // returns the index of the first.
    index_t create_unique_vertices(index_t nb);
    // set_unique_vertex ties the component mesh vertex to the unique vertex,
    // untying it from an earlier one.
    void set_unique_vertex(const ComponentMeshVertex& component_mesh_vertex,
                           index_t unique_vertex);
    // compute_unique_vertices_from_coordinates replaces all unique vertices:
    // component mesh vertices with exactly equal coordinates share one. Unique
    // vertices are numbered by first appearance, visiting corners, lines,
    // surfaces, then blocks in insertion order, each mesh in vertex order.
    // Expected O(total number of vertices).
    void compute_unique_vertices_from_coordinates();

private:
    BRep& brep_;
};

}  // namespace lithra
