// iso_surface.h: the surface where a scalar field given at the vertices of a
// tetrahedral solid takes one value (marching tetrahedra).
//
//   auto horizon = extract_iso_surface(solid, "implicit_value", 250.0);
//   save_vtk(*horizon, "out/horizon");
//
// The field is linear in each tetrahedron, so the surface is made of one
// triangle or one quadrangle (split in two triangles) per tetrahedron it
// crosses, with a vertex where an edge crosses the value. Neighbouring
// tetrahedra share these vertices, so the surface is conforming. A vertex
// whose value equals the iso-value exactly is a surface vertex itself; a
// facet all of whose vertices are at the value is a triangle of the surface,
// taken once whatever the tetrahedra on its two sides (so a horizon lying on
// the solid's border is kept). Where the field only touches the value at a
// vertex or along an edge there is no triangle, and a tetrahedron whose four
// vertices are all at the value (a flat stretch of the field) gives none:
// the surface is not defined there.
//
// The result is valid in doubles: vertices are unique (a crossing point that
// rounds onto an end of its edge becomes that end), and triangles that would
// be flat in doubles (collinear corners, found exactly) are left out. Each
// triangle's normal (right-hand rule) points to where the field is above the
// value. The surface is empty when the value is outside the field's range.
//
// Throws QuarzelException when the solid has no vertex attribute of doubles
// called `attribute`, or when a value at a vertex is not finite.
#pragma once

#include <memory>

#include <absl/strings/string_view.h>

#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {

std::unique_ptr<TriangulatedSurface<3>> extract_iso_surface(const TetrahedralSolid<3>& solid,
                                                            absl::string_view attribute,
                                                            double value);

}  // namespace lithra
