// macro_info_3d.h: what the facets and tetrahedra of a background solid carry
// about the model components inserted or painted into it.
//
//   const MacroInfo3D& info = background.macro_info();
//   if (info.is_facet_part_of_component_elements(facet, surface.id())) { ... }
//   for (const MeshPolygon& polygon : info.facet_component_polygons(facet)) { ... }
//   const BlockList& blocks = info.component_blocks(tetrahedron);
//
// Facet and polyhedron indices are those of the background solid's
// TetrahedralSolid<3>; they change when a surface is inserted, and every
// reference given here stays valid only until the background solid changes.
// The information is read from the exact kernel, whose tetrahedra the solid
// holds in the same order: a facet is found by its vertices, so nothing is
// copied when an insertion renumbers the solid.
#pragma once

#include "platform/background/detail/exact_tetrahedra.h"
#include "platform/mesh/tetrahedral_solid.h"

namespace lithra {
namespace detail {

class MacroInfo3D {
public:
    // facet_component_polygons: the component mesh polygons the facet lies on
    // (an inserted triangle covering it, one entry per mesh and triangle);
    // empty for a facet on no component; an out-of-range index throws
    // QuarzelException.
    const FacetTags& facet_component_polygons(index_t facet) const;
    // is_facet_part_of_component_elements: the facet lies on a polygon of the
    // component mesh with this uuid.
    bool is_facet_part_of_component_elements(index_t facet, const uuid& mesh_id) const;
    // component_blocks: the blocks painted on the tetrahedron (see
    // background_solid_painter.h); out-of-range index throws std::out_of_range.
    const BlockList& component_blocks(index_t polyhedron) const;
    index_t nb_tagged_facets() const;

private:
    friend class BackgroundSolid;
    MacroInfo3D(const TetrahedralSolid<3>& solid, const ExactTetrahedra& kernel)
        : solid_(&solid), kernel_(&kernel) {}
    const TetrahedralSolid<3>* solid_;
    const ExactTetrahedra* kernel_;
};

}  // namespace detail
}  // namespace lithra
