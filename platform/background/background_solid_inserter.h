// background_solid_inserter.h: exact insertion of triangulated surfaces into
// a background solid.
//
//   detail::BackgroundSolidInserter inserter{background};
//   inserter.insert_surface(horizon);     // then fault, boundaries, ...
//   background.is_facet_part_of_component_elements(facet, horizon.id());
//
// After insert_surface(surface), the part of every triangle t of the surface
// that lies inside the solid is exactly the union of the solid's facets whose
// component polygons hold (surface.id(), t), and each such facet lies inside
// t. Nothing is rounded on the way (see detail/exact_tetrahedra.h):
// - intersections with surfaces inserted before become edges of the solid;
//   facets where two surfaces overlap carry the polygons of both;
// - surface vertices, edges and triangles that fall exactly on vertices,
//   edges or facets of the solid reuse them, so a surface sharing vertices or
//   edges with an earlier one creates no duplicate vertex;
// - the parts of a surface outside the solid are ignored (clipped);
// - triangles whose three vertices are collinear cover no area and are
//   skipped; needles and slivers are inserted like any triangle.
// Tetrahedra stay positively oriented and conforming, the volume does not
// change, earlier polygons stay on the pieces of their facets and painted
// blocks on the pieces of their tetrahedra. Polyhedron, facet and edge
// indices change; vertex indices of the solid stay and new vertices follow.
// The surface is identified by its mesh id: inserting two meshes with the
// same id mixes their triangles.
#pragma once

#include "platform/background/background_solid.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {
namespace detail {

class BackgroundSolidInserter {
public:
    explicit BackgroundSolidInserter(BackgroundSolid& background)
        : background_(background) {}

    // insert_surface throws QuarzelException, before changing anything, for
    // a non-finite point; an internal inconsistency (which the exact
    // predicates are there to prevent) also throws and leaves the background
    // solid unusable.
    void insert_surface(const TriangulatedSurface<3>& surface);

private:
    BackgroundSolid& background_;
};

}  // namespace detail
}  // namespace lithra
