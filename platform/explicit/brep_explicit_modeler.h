// brep_explicit_modeler.h: BRepExplicitModeler builds a meshed BRep from
// boundary representations and triangulated surfaces cut into one another.
//
//   BRepExplicitModeler modeler{model.bounding_box()};
//   modeler.add_brep(model);                       // blocks and their surfaces
//   modeler.add_triangulated_surface(channel);     // any number of surfaces
//   auto [brep, mappings] = modeler.build();
//   const auto& pieces = mappings.mapping(Surface<3>::component_type_static())
//                            .in2out(channel.id());   // the surfaces made of it
//
// Every surface (those of the added models and the added surfaces) is
// inserted exactly into one tetrahedral background mesh covering the box and
// the added models, so surfaces are cut along one another without rounding.
// The new model is then read off that mesh:
//  - the domain is the union of the blocks of the added models (painted from
//    their boundary and internal surfaces); when no added model has a block,
//    the domain is the box itself, and its six sides are surfaces too;
//  - blocks are the connected regions of the domain's tetrahedra separated by
//    the inserted surfaces: a surface crossing a block splits it in two;
//  - surfaces are the connected pieces of the inserted triangles that lie in
//    the domain, split where the set of input surfaces covering them changes,
//    where the blocks on their two sides change, and where three or more
//    sheets meet. A piece with one block on both sides (a surface ending
//    inside a block) is an internal surface of that block; pieces outside
//    every block are dropped;
//  - lines are the chains of mesh edges where surfaces meet or end, split at
//    corners; corners are where lines of different surfaces meet, where three
//    or more lines meet, and at the corners of the added models (so an input
//    corner stays a corner); a closed line meeting nothing has one corner.
// A line lying inside a surface (where another surface ends on it) is an
// internal line of that surface; a line or corner met only by internal
// surfaces of one block is internal to that block, and a corner met only by
// internal lines of one surface is internal to that surface.
//
// Meshes: a block mesh is a TetrahedralSolid<3> of positively oriented
// tetrahedra with adjacencies, split along its internal surfaces (each side
// has its own vertices there, except along the surface's free border, and no
// adjacency crosses the surface; an edge that the sides would still share,
// inside the surface with both ends on its free border, or along a crossing
// of internal surfaces with both ends free, is split at its midpoint in
// every mesh holding it, so each boundary edge of a block mesh is shared by
// exactly two of its boundary triangles); a surface mesh is a TriangulatedSurface<3>
// with adjacencies (none across an internal line), split along its internal
// lines the same way. Triangles between two different blocks, or between a
// block and the outside, are oriented with their normal pointing out of the
// block created first; those of an internal surface are oriented
// consistently. A line mesh is the chain of its edges from one end corner to
// the other; a corner mesh is one point. All meshes take their points from
// the background mesh, so the vertices at one place share one unique vertex.
//
// Mappings, per component type (Corner, Line, Surface, Block), from the
// uuids of the inputs to the new components made of them:
//  - Surface: each input surface of an added model and each added surface
//    (by its mesh id) to the surfaces made of its triangles, and
//    box_boundary_id() to the surfaces along the box when the box is the
//    domain; a surface covered by several inputs is mapped from each;
//  - Block: each input block to the blocks made of it;
//  - Line: each input line to the new lines along it, recognised by the
//    surfaces meeting there (an input line where no surface meets or ends,
//    such as a line drawn inside a surface, is not recovered);
//  - Corner: each input corner to the new corner at its point.
// An input that leaves nothing in the new model (a surface wholly outside
// every block) has no entry.
//
// The background mesh is sized from the median spacing of the surfaces'
// vertices (see modeler_metric.h), with at most maximum_nb_tetrahedra
// tetrahedra before insertion, which refines it around the surfaces.
// Before the model is read off it, the tetrahedra that are flat or
// inverted on its double points are removed (detail/sliver_removal.h):
// edge collapses, flips, moves of inner vertices and refills of small
// balls, none of which changes what a facet separates; surfaces move by at
// most 1e-9 of the box diagonal and the corners of the added models stay.
// What it cannot repair stays (the count is logged).
#pragma once

#include <memory>
#include <tuple>

#include "platform/geometry/bounding_box.h"
#include "platform/mesh/triangulated_surface.h"
#include "platform/model/brep.h"
#include "platform/model/model_mapping.h"

namespace lithra {

class BRepExplicitModeler {
public:
    // The box must be finite; throws QuarzelException otherwise. It may be
    // flat or empty when a model is added, since the background mesh also
    // covers the added models.
    explicit BRepExplicitModeler(const BoundingBox<3>& box);
    ~BRepExplicitModeler();
    // Forbids accidental copies of every added mesh.
    BRepExplicitModeler(const BRepExplicitModeler&) = delete;
    BRepExplicitModeler& operator=(const BRepExplicitModeler&) = delete;

    // add_brep keeps copies of the model's surface meshes and the relations
    // and points it needs (block meshes are not used: blocks are rebuilt).
    // Surfaces without a mesh are left out, and so are blocks that no meshed
    // surface bounds: they have no entry in the mappings.
    // Throws QuarzelException, keeping nothing, when a surface mesh is not a
    // TriangulatedSurface<3>, a surface vertex has a non-finite coordinate,
    // or a surface uuid was already added.
    void add_brep(const BRep& brep);

    // add_triangulated_surface keeps a copy of the surface, known by its mesh
    // id. Throws QuarzelException, keeping nothing, when a vertex has a
    // non-finite coordinate or the mesh id was already added.
    void add_triangulated_surface(const TriangulatedSurface<3>& surface);

    // set_maximum_nb_tetrahedra: cap on the background mesh before insertion
    // (default 100,000; at least 6, else QuarzelException). The
    // insertion refines the mesh around every surface by itself, so a finer
    // start mostly costs time and memory.
    void set_maximum_nb_tetrahedra(index_t maximum);

    // box_boundary_id: the mapping key of the surfaces along the box sides.
    const uuid& box_boundary_id() const;

    // build makes the new model from everything added so far; the modeler is
    // unchanged and may build again. Throws QuarzelException when the
    // surfaces of an added block do not enclose a volume consistently, or
    // when the box is empty and nothing was added. Cost: the exact insertion
    // of every surface triangle (see background_solid_inserter.h), then
    // linear passes over the background mesh.
    std::tuple<BRep, ModelMappings> build() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
