// tetrahedral_mesh_check.h: an independent check of a tetrahedral mesh as
// everyone downstream reads it, in doubles, and of what a background solid's
// facets and tetrahedra carry, for tests and benchmarks.
//
//   const TetrahedralMeshCheck check = check_tetrahedral_mesh(solid);
//   EXPECT_EQ(check.problems(), "");
//   const SurfaceTagCheck tags = check_surface_tags(background, surface);
//
// Orientations and collinearity are decided exactly on the double
// coordinates; lengths, areas, volumes and angles are double arithmetic, so
// compare them with a tolerance. Nothing here reads the exact kernel's
// coordinates: a mesh that is valid in exact arithmetic only fails.
// Cost: a few passes over the tetrahedra and a sort of their facets
// (about 16 bytes per facet), so run it after the work being measured.
#pragma once

#include <string>

#include "platform/background/background_solid.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {
namespace detail {

// TetrahedralMeshCheck: counts of what makes a tetrahedral mesh unusable in
// doubles, and shape figures.
struct TetrahedralMeshCheck {
    index_t nb_tetrahedra{0};
    // Tetrahedra of zero and of negative orientation on their double points.
    index_t nb_flat{0};
    index_t nb_inverted{0};
    // Vertices at the same double position as a vertex of lower index.
    index_t nb_coincident_vertices{0};
    // Facets held by three or more tetrahedra, or by two on the same side.
    index_t nb_nonconforming_facets{0};
    index_t nb_border_facets{0};
    // Sum of the signed volumes.
    double volume{0};
    // Smallest dihedral angle of the mesh (degrees; 0 for a flat
    // tetrahedron), and the share of tetrahedra with an angle below 1 and
    // below 5 degrees.
    double smallest_dihedral_degrees{180};
    double share_below_1_degree{0};
    double share_below_5_degrees{0};

    // problems: "" when no tetrahedron is flat or inverted, no two vertices
    // share a position and every facet is conforming; else the counts.
    std::string problems() const;
};

// check_tetrahedral_mesh: the check of every tetrahedron of the solid (its
// polyhedra must be tetrahedra).
TetrahedralMeshCheck check_tetrahedral_mesh(const TetrahedralSolid<3>& solid);

// SurfaceTagCheck: how the facets of a background solid tagged with an
// inserted surface cover it, measured on the solid's double points.
struct SurfaceTagCheck {
    index_t nb_tagged_facets{0};
    // Tagged facets whose three double points are collinear.
    index_t nb_zero_area_facets{0};
    // Area of the tagged facets, and of the surface's triangles clipped to
    // the solid's bounding box (so the solid must fill its bounding box).
    double tagged_area{0};
    double expected_area{0};
    // Largest difference, over the triangles, between the area of the
    // facets tagged with a triangle and its clipped area.
    double largest_area_gap{0};
    // Largest distance from a vertex of a tagged facet to the triangle it is
    // tagged with.
    double largest_distance{0};
};

SurfaceTagCheck check_surface_tags(const BackgroundSolid& background,
                                   const TriangulatedSurface<3>& surface);

// painted_volume: the volume of the tetrahedra painted with the block, on
// their double points.
double painted_volume(const BackgroundSolid& background, const uuid& block_id);

// enclosed_volume: the volume a closed triangulated surface encloses (its
// absolute signed volume), whatever its orientation.
double enclosed_volume(const TriangulatedSurface<3>& surface);

}  // namespace detail
}  // namespace lithra
