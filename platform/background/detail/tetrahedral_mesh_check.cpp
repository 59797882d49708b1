/*
 * Checks a tetrahedral mesh, and what a background solid's facets and tetrahedra carry, on their
 * double coordinates. check_tetrahedral_mesh walks the tetrahedra once: it decides each
 * orientation with CGAL's exact predicates, sums signed volumes and tracks the smallest dihedral
 * angles. It also records all four facets of each tetrahedron as a sorted vertex triple with a
 * parity. Sorting those records groups shared facets, which are counted as border or
 * nonconforming. A lexicographic sort of vertex coordinates then finds coincident vertices.
 * check_surface_tags sums, per surface triangle, the areas of background facets tagged with it and
 * compares them with the triangle clipped to the solid's bounding box; painted_volume and
 * enclosed_volume sum signed tetrahedron volumes.
 */
#include "platform/background/detail/tetrahedral_mesh_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <absl/container/flat_hash_map.h>
#include <absl/strings/str_cat.h>

#include "platform/geometry/distance.h"
#include "platform/geometry/triangle.h"

namespace lithra {
namespace detail {
namespace {

// Exact predicates on double inputs, independent of the background kernel.
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

// Passing the same doubles to CGAL lets orientation and collinearity be decided exactly, while the
// rest of the file rounds.
Kernel::Point_3 to_cgal(const Point<3>& p) {
    return {p.value(0), p.value(1), p.value(2)};
}

using Vec = std::array<double, 3>;

Vec minus(const Point<3>& a, const Point<3>& b) {
    return {{a.value(0) - b.value(0), a.value(1) - b.value(1), a.value(2) - b.value(2)}};
}
Vec cross(const Vec& a, const Vec& b) {
    return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
             a[0] * b[1] - a[1] * b[0]}};
}
double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// One sixth of the triple product of the edges from p[0], positive for a right-handed basis; for
// o, x, y and the point (0,0,1) it is (1,0,0)·((0,1,0)×(0,0,1))/6 = 1/6. It is rounded, so its
// sign can disagree with CGAL::orientation on nearly flat tetrahedra.
double signed_volume(const std::array<Point<3>, 4>& p) {
    return dot(minus(p[1], p[0]), cross(minus(p[2], p[0]), minus(p[3], p[0]))) / 6;
}

// Half the length of the cross product of two edges, which is zero for collinear points.
double triangle_area(const Point<3>& a, const Point<3>& b, const Point<3>& c) {
    const Vec n = cross(minus(b, a), minus(c, a));
    return std::sqrt(dot(n, n)) / 2;
}

// smallest_dihedral: the smallest dihedral angle of the tetrahedron in
// degrees, from its outward facet normals; 0 when a facet has no normal.
double smallest_dihedral(const std::array<Point<3>, 4>& p) {
    // Facet k is opposite vertex k; its outward normal points away from it.
    std::array<Vec, 4> normal;
    // Facet k takes the other three vertices in cyclic order k+1, k+2, k+3 modulo 4.
    for (local_index_t k = 0; k < 4; ++k) {
        const Point<3>& a = p[(k + 1) % 4];
        Vec n = cross(minus(p[(k + 2) % 4], a), minus(p[(k + 3) % 4], a));
        const double length = std::sqrt(dot(n, n));
        // The negated comparison also returns 0 when the length is NaN, not only when it is zero.
        if (!(length > 0))
            return 0;
        // The cross product's direction depends on the listing order, so it is flipped whenever it
        // points towards the opposite vertex; the normals then come out outward whatever the
        // tetrahedron's orientation.
        const double sign = dot(n, minus(p[k], a)) > 0 ? -1 : 1;
        normal[k] = {{sign * n[0] / length, sign * n[1] / length, sign * n[2] / length}};
    }
    const double pi = std::acos(-1.0);
    double smallest = 180;
    for (local_index_t k = 0; k < 4; ++k) {
        for (local_index_t l = k + 1; l < 4; ++l) {
            // The dihedral angle is 180 degrees minus the angle between outward normals, hence the
            // negated dot. The clamp keeps rounding from giving acos a value outside [-1, 1],
            // which would yield NaN. For the facets x=0 and y=0 of a corner tetrahedron, the
            // normals (-1,0,0) and (0,-1,0) give c = 0, so 90 degrees.
            const double c = std::clamp(-dot(normal[k], normal[l]), -1.0, 1.0);
            smallest = std::min(smallest, std::acos(c) * 180 / pi);
        }
    }
    return smallest;
}

// FacetRecord: a facet by its sorted vertices, with the parity of the order
// the tetrahedron lists it in (outward).
struct FacetRecord {
    std::array<index_t, 3> vertices;
    bool odd;
    // Only the vertices are compared, so the records of one facet end up adjacent after sorting
    // whatever their parity.
    bool operator<(const FacetRecord& other) const { return vertices < other.vertices; }
};

// A bubble sort of three values in which each swap flips the parity, so odd marks an odd
// permutation of the sorted triple. For (3,1,2), swapping 3 and 1 gives odd, and swapping 3 and 2
// gives even again: a rotation.
FacetRecord facet_record(index_t a, index_t b, index_t c) {
    std::array<index_t, 3> v{{a, b, c}};
    bool odd = false;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2 - i; ++j) {
            if (v[j] > v[j + 1]) {
                std::swap(v[j], v[j + 1]);
                odd = !odd;
            }
        }
    }
    return {v, odd};
}

// clipped_area: the area of the triangle's part inside the box (clipped
// plane by plane).
double clipped_area(const Point<3>& a, const Point<3>& b, const Point<3>& c,
                    const BoundingBox<3>& box) {
    // Sutherland–Hodgman clipping against the box's six half-spaces, each pass replacing the
    // polygon with its part on the inner side.
    std::vector<Point<3>> polygon{a, b, c};
    for (local_index_t axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            const double bound = side == 0 ? box.min().value(axis) : box.max().value(axis);
            auto inside = [&](const Point<3>& p) {
                return side == 0 ? p.value(axis) >= bound : p.value(axis) <= bound;
            };
            std::vector<Point<3>> clipped;
            for (std::size_t i = 0; i < polygon.size(); ++i) {
                const Point<3>& p = polygon[i];
                const Point<3>& q = polygon[(i + 1) % polygon.size()];
                if (inside(p))
                    clipped.push_back(p);
                // The edge crosses the plane here, so p and q differ along the axis and t is well
                // defined; the crossing point is appended.
                if (inside(p) != inside(q)) {
                    const double t =
                        (bound - p.value(axis)) / (q.value(axis) - p.value(axis));
                    clipped.push_back(p + (q - p) * t);
                }
            }
            polygon = std::move(clipped);
            // Fewer than three vertices enclose no area, so clipping stops early.
            if (polygon.size() < 3)
                return 0;
        }
    }
    double area = 0;
    // The clipped polygon stays convex, so a fan from polygon[0] covers it exactly.
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
        area += triangle_area(polygon[0], polygon[i], polygon[i + 1]);
    return area;
}

}  // namespace

// Border facets, volume and angles never count as problems; only the four counts below do.
std::string TetrahedralMeshCheck::problems() const {
    if (nb_flat == 0 && nb_inverted == 0 && nb_coincident_vertices == 0 &&
        nb_nonconforming_facets == 0) {
        return "";
    }
    return absl::StrCat(nb_flat, " flat and ", nb_inverted, " inverted of ", nb_tetrahedra,
                        " tetrahedra, ", nb_coincident_vertices,
                        " coincident vertices, ", nb_nonconforming_facets,
                        " nonconforming facets");
}

TetrahedralMeshCheck check_tetrahedral_mesh(const TetrahedralSolid<3>& solid) {
    TetrahedralMeshCheck check;
    check.nb_tetrahedra = solid.nb_polyhedra();
    std::vector<FacetRecord> facets;
    // Four facet records per tetrahedron.
    facets.reserve(std::size_t{4} * check.nb_tetrahedra);
    index_t nb_below_1 = 0;
    index_t nb_below_5 = 0;
    for (index_t t = 0; t < check.nb_tetrahedra; ++t) {
        const auto v = solid.polyhedron_vertices(t);
        const std::array<Point<3>, 4> p{
            {solid.point(v[0]), solid.point(v[1]), solid.point(v[2]), solid.point(v[3])}};
        // Positive: p1 - p0, p2 - p0, p3 - p0 form a right-handed basis.
        const auto orientation =
            CGAL::orientation(to_cgal(p[0]), to_cgal(p[1]), to_cgal(p[2]), to_cgal(p[3]));
        // Positive orientation counts nowhere; coplanar and negative are exclusive.
        if (orientation == CGAL::COPLANAR)
            ++check.nb_flat;
        else if (orientation == CGAL::NEGATIVE)
            ++check.nb_inverted;
        check.volume += signed_volume(p);
        // Flat tetrahedra get angle 0 without calling smallest_dihedral, so they fall below both
        // the 1 and 5 degree thresholds.
        const double angle = orientation == CGAL::COPLANAR ? 0 : smallest_dihedral(p);
        check.smallest_dihedral_degrees = std::min(check.smallest_dihedral_degrees, angle);
        nb_below_1 += angle < 1;
        nb_below_5 += angle < 5;
        // Outward orders of a positive tetrahedron: the parity of each
        // listing is what a neighbour must list with the other parity.
        facets.push_back(facet_record(v[1], v[2], v[3]));
        facets.push_back(facet_record(v[0], v[3], v[2]));
        facets.push_back(facet_record(v[0], v[1], v[3]));
        // In the valid pair of the test, tetrahedron (0,1,2,3) lists facet 0 1 2 as (0,2,1), which
        // is odd, and (0,2,1,4) lists it as (0,1,2), which is even, so the two agree.
        facets.push_back(facet_record(v[0], v[2], v[1]));
    }
    if (check.nb_tetrahedra > 0) {
        check.share_below_1_degree = double(nb_below_1) / check.nb_tetrahedra;
        check.share_below_5_degrees = double(nb_below_5) / check.nb_tetrahedra;
    }
    std::sort(facets.begin(), facets.end());
    // Each run of equal triples is one facet: a run of one is a border facet, a run of two with
    // opposite parities is conforming, and anything else adds one nonconforming facet per run.
    for (std::size_t i = 0; i < facets.size();) {
        std::size_t j = i + 1;
        while (j < facets.size() && facets[j].vertices == facets[i].vertices)
            ++j;
        if (j - i == 1)
            ++check.nb_border_facets;
        else if (j - i > 2 || facets[i].odd == facets[i + 1].odd)
            ++check.nb_nonconforming_facets;
        i = j;
    }
    // Frees the facet records before the vertex sort allocates.
    facets = {};

    std::vector<index_t> order(solid.nb_vertices());
    std::iota(order.begin(), order.end(), 0);
    auto coordinates = [&](index_t v) {
        const Point<3>& p = solid.point(v);
        return std::array<double, 3>{{p.value(0), p.value(1), p.value(2)}};
    };
    // Lexicographic order puts equal positions next to each other, so k vertices at one position
    // add k - 1. Equality is exact, with no tolerance.
    std::sort(order.begin(), order.end(),
              [&](index_t a, index_t b) { return coordinates(a) < coordinates(b); });
    for (std::size_t i = 1; i < order.size(); ++i) {
        check.nb_coincident_vertices += coordinates(order[i]) == coordinates(order[i - 1]);
    }
    return check;
}

SurfaceTagCheck check_surface_tags(const BackgroundSolid& background,
                                   const TriangulatedSurface<3>& surface) {
    SurfaceTagCheck check;
    const TetrahedralSolid<3>& solid = background.solid();
    const MacroInfo3D& info = background.macro_info();
    // The box of the solid's vertices is the region every surface triangle is clipped to for its
    // expected area.
    BoundingBox<3> box;
    for (index_t v = 0; v < solid.nb_vertices(); ++v)
        box.add_point(solid.point(v));
    // Tagged area per surface triangle, indexed by polygon index.
    std::vector<double> tagged(surface.nb_polygons(), 0);
    for (index_t f = 0; f < solid.facets().nb_facets(); ++f) {
        const auto& polygons = info.facet_component_polygons(f);
        const auto& v = solid.facets().facet_vertices(f);
        const std::array<Point<3>, 3> p{
            {solid.point(v[0]), solid.point(v[1]), solid.point(v[2])}};
        // A facet tagged with several triangles of this surface is counted once here, but its area
        // is added to each of those triangles.
        bool counted = false;
        for (const auto& polygon : polygons) {
            // Tags that refer to other meshes are skipped.
            if (polygon.mesh_id != surface.id())
                continue;
            if (!counted) {
                counted = true;
                ++check.nb_tagged_facets;
                check.nb_zero_area_facets +=
                    CGAL::collinear(to_cgal(p[0]), to_cgal(p[1]), to_cgal(p[2]));
            }
            const auto t = surface.polygon_vertices(polygon.polygon);
            const Triangle<3> triangle{surface.point(t[0]), surface.point(t[1]),
                                       surface.point(t[2])};
            // The first element of what point_triangle_distance returns is taken as the distance,
            // checked for all three facet vertices.
            for (const auto& point : p) {
                check.largest_distance =
                    std::max(check.largest_distance,
                             std::get<0>(point_triangle_distance(point, triangle)));
            }
            tagged[polygon.polygon] += triangle_area(p[0], p[1], p[2]);
        }
    }
    // Every triangle is compared, so a triangle with no tagged facet shows its whole clipped area
    // as a gap.
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        const auto v = surface.polygon_vertices(t);
        const double expected = clipped_area(surface.point(v[0]), surface.point(v[1]),
                                             surface.point(v[2]), box);
        check.expected_area += expected;
        check.tagged_area += tagged[t];
        check.largest_area_gap =
            std::max(check.largest_area_gap, std::abs(tagged[t] - expected));
    }
    return check;
}

double painted_volume(const BackgroundSolid& background, const uuid& block_id) {
    const TetrahedralSolid<3>& solid = background.solid();
    double volume = 0;
    for (index_t t = 0; t < solid.nb_polyhedra(); ++t) {
        const auto& blocks = background.component_blocks(t);
        // Only tetrahedra whose component blocks include block_id contribute.
        if (std::find(blocks.begin(), blocks.end(), block_id) == blocks.end())
            continue;
        const auto v = solid.polyhedron_vertices(t);
        // The absolute value makes the sum independent of each tetrahedron's orientation.
        volume += std::abs(signed_volume(
            {{solid.point(v[0]), solid.point(v[1]), solid.point(v[2]), solid.point(v[3])}}));
    }
    return volume;
}

// Sums the signed volumes of the tetrahedra joining the origin to each triangle. For a closed,
// consistently oriented surface, the terms outside the shape cancel, so the choice of origin does
// not matter.
double enclosed_volume(const TriangulatedSurface<3>& surface) {
    double volume = 0;
    const Point<3> origin{{0, 0, 0}};
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        const auto v = surface.polygon_vertices(t);
        volume += signed_volume(
            {{origin, surface.point(v[0]), surface.point(v[1]), surface.point(v[2])}});
    }
    // The absolute value covers surfaces oriented inward.
    return std::abs(volume);
}

}  // namespace detail
}  // namespace lithra
