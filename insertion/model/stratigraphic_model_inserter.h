// stratigraphic_model_inserter.h: inserts triangulated surfaces drawn in the
// stratigraphic space of a StratigraphicModel into that model, each piece
// in real coordinates in its own fault block.
//
//   ImplicitInsertionLibrary::initialize();
//   StratigraphicModelInserter inserter{stratigraphic_model};   // meshes (u, v, w) space
//   inserter.select_stratigraphic_surface_to_insert(channel_base);  // (u, v, w) points
//   inserter.select_stratigraphic_surface_to_insert(thin_layer);
//   auto [brep, mappings] = inserter.insert_and_build();
//
// Each block has its own stratigraphic coordinates, so a surface given in
// stratigraphic space means something in every block whose stratigraphic
// volume it crosses. The constructor builds once a tetrahedral background
// mesh of the stratigraphic space holding the stratigraphic images of all
// model surfaces (one per block side). Each selection inserts the surface
// there for good (later selections are cut by it too), cuts it into
// connected parts along the model surfaces, files each part under every
// block whose stratigraphic volume holds it, re-joins within a block the
// parts cut apart only by another block's surfaces, and maps every part to
// xyz by locating its vertices in the block's tetrahedra. Converted parts
// carry their stratigraphic point in the vertex attributes
// ImplicitStructuralModel::implicit_attribute_name (w) and
// StratigraphicModel::stratigraphic_location_attribute_name ((u, v)).
//
// insert_and_build hands the model and every converted surface to the
// explicit modeler of boundary representations, which cuts them along one
// another and returns the new model with the mappings from the inputs.
//
// Files: every selection writes all the converted surfaces selected so far to
// the current working directory as xyz_surface_to_insert_<i>.qz_tsf3d, i
// from 0 in selection order (a selection yielding nothing rewrites the
// earlier ones).
//
// The inserter borrows the model, which must outlive it. A selection adds
// and then removes the vertex attribute "lithra_stratigraphic_coordinates_point"
// on block meshes, so nothing else may use the model meanwhile. Not copyable
// nor movable; one thread at a time.
#pragma once

#include <memory>
#include <tuple>

#include "platform/geosciences/stratigraphic_model.h"
#include "platform/mesh/triangulated_surface.h"
#include "platform/model/brep.h"
#include "platform/model/model_mapping.h"

namespace lithra {

class StratigraphicModelInserter {
public:
    // Builds the background mesh of stratigraphic space: may be long. The
    // failures of StratigraphicModel::stratigraphic_surface and of the
    // background mesh propagate (a model without surface has no extent).
    explicit StratigraphicModelInserter(const StratigraphicModel& model);
    ~StratigraphicModelInserter();
    StratigraphicModelInserter(const StratigraphicModelInserter&) = delete;
    StratigraphicModelInserter& operator=(const StratigraphicModelInserter&) = delete;

    // select_stratigraphic_surface_to_insert cuts and converts one surface
    // given in stratigraphic coordinates and keeps the converted parts. Each
    // selected surface must be a distinct mesh (its uuid names it in the
    // background mesh). A surface with no triangle, or lying outside every
    // block's stratigraphic volume, adds nothing. Throws QuarzelException
    // (see detail/surface_part_*.h for the messages) when a part cannot be
    // built, stitched or located; the parts kept by earlier selections are
    // unchanged then, but the surface stays in the background mesh.
    // Rules chosen here: blocks are visited in the model's block order; a
    // part that reaches no located vertex from some vertex, or a walk that
    // finds no next tetrahedron, is an error, never a vertex left at its
    // stratigraphic position.
    void select_stratigraphic_surface_to_insert(const TriangulatedSurface<3>& surface);

    // insert_and_build: the model rebuilt by BRepExplicitModeler over the
    // model's bounding box, from the model (as a BRep) and every converted
    // surface in selection order, with the modeler's mappings: the model's
    // components and the converted surfaces (by mesh id) to the new
    // components made of them. The inserter is unchanged: a second call
    // builds the same model again. The modeler's failures propagate.
    std::tuple<BRep, ModelMappings> insert_and_build() const;

    // nb_xyz_surfaces: the converted surfaces kept so far.
    index_t nb_xyz_surfaces() const;
    // xyz_surface: the converted surface of index `index` (selection order,
    // the index of its file). Throws std::out_of_range beyond them.
    const TriangulatedSurface<3>& xyz_surface(index_t index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
