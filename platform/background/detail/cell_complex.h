// cell_complex.h: the convex cells that the exact kernel's tetrahedra
// triangulate, kept from one insertion to the next (private to the kernel,
// see exact_tetrahedra.h for the insertion scheme).
//
//   exact_kernel::CellComplex& complex = ...;
//   for (int f : complex.cells[c].faces)   // faces, split ones included
//       use(complex.faces[f].cycle);       // a convex polygon's vertices
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "platform/background/detail/exact_kernel_types.h"
#include "platform/background/detail/exact_tetrahedra.h"
#include "platform/background/detail/homogeneous_point.h"
#include "platform/basic/huge_page_allocator.h"
#include "platform/geometry/tetrahedron.h"

namespace lithra {
namespace detail {
namespace exact_kernel {

using Key2 = std::array<index_t, 2>;
using Key3 = std::array<index_t, 3>;
using Cycle = absl::InlinedVector<index_t, 8>;
using FaceList = absl::InlinedVector<int, 12>;
// CornerFlags: per position of a cycle, whether it is a strict corner (or,
// for fan_apexes' result, a possible fan apex).
using CornerFlags = absl::InlinedVector<bool, 8>;

inline Key2 key2(index_t a, index_t b) {
    return a < b ? Key2{{a, b}} : Key2{{b, a}};
}
inline Key3 key3(std::array<index_t, 3> v) {
    std::sort(v.begin(), v.end());
    return v;
}
inline Key3 facet_key(const std::array<index_t, 4>& tet, local_index_t facet) {
    const auto& local = Tetrahedron::facet_vertices[facet];
    return key3({tet[local[0]], tet[local[1]], tet[local[2]]});
}

// Face: a convex polygon of the cell complex, shared by the one or two
// cells it bounds. Its triangulation is the one the tetrahedra have on it;
// it stays as long as the face keeps its cycle.
struct Face {
    Cycle cycle;
    std::array<int, 2> children{{-1, -1}};
    // The registered plane holding the face, -1 when unknown.
    int plane{-1};
    FacetTags tags;
    bool tags_changed{false};
    // Triangulation: current while `triangulated`; once the face is split
    // or its cycle grows, the stale triangles stay until the tetrahedra on
    // them are replaced.
    bool triangulated{false};
    index_t apex{NO_ID};
    // The apex a cell of this insertion cones from and fans this face from.
    index_t reserved{NO_ID};
    // A vertex strictly inside the face (the inner vertex of a cell that a
    // cut put on it): the face is fanned from it.
    index_t inner{NO_ID};
    std::vector<std::array<index_t, 3>> triangles;
    // Shape, computed once all cuts are done: which cycle positions may be
    // the apex of a fan, and three corners spanning the face's plane.
    bool shaped{false};
    CornerFlags fan_apex;
    CornerFlags corner;
    std::array<index_t, 3> spanning{{NO_ID, NO_ID, NO_ID}};
    // When the cycle was last expanded: insertion and number of splits then.
    std::uint64_t expanded{~std::uint64_t{0}};
};

// Cell: a convex polyhedron of the complex, the union of its tetrahedra.
// `root`: the cell, at the start of the current insertion, it was cut from.
struct Cell {
    std::vector<int> faces;
    int root{-1};
    bool alive{true};
    // A vertex strictly inside the cell, made when no vertex of the cell
    // could cone it: the cell is coned from it from then on, and a cut
    // hands it to the piece holding it, or to the section face.
    index_t inner{NO_ID};
};

struct PlaneSigns {
    Kernel::Plane_3 plane;
    absl::flat_hash_map<index_t, signed char> cache;
    // The vertices the plane was made through, if it was; its integer
    // coefficients are then computed from theirs.
    std::array<index_t, 3> through{{NO_ID, NO_ID, NO_ID}};
    // Integer coefficients, once a predicate needed them.
    std::shared_ptr<const IntegerPlane> integer;
};

// Wall: a registered plane and the orientation that puts the triangle on
// its positive side.
struct Wall {
    int plane{-1};
    int orientation{1};
};

// CellComplex: the convex cells that the tetrahedra triangulate, kept from
// one insertion to the next. A later surface cuts these cells, not their
// tetrahedra: every cell edge then stays on two planes of the input (facets
// of the initial tetrahedra, triangles' planes, walls), so the vertices cuts
// make meet three input planes and the size of their exact coordinates does
// not grow from one surface to the next (inner vertices and tetrahedra
// made cells of their own aside); and the diagonals of a tetrahedralisation
// are never cut, which keeps cells and tetrahedra few.
// A tetrahedron with no cell stands for a cell of its own. Invariant after
// each insertion: a face that is not a single facet of the mesh lies
// between two cells of the complex.
struct CellComplex {
    HugePageVector<Face> faces;
    HugePageVector<Cell> cells;
    // The face of each tetrahedron facet made into a face, while it is one.
    HugePageHashMap<Key3, int> face_of_key;
    // Planes, with the vertices known to lie on each and the surface edges
    // (lines) through them.
    HugePageVector<PlaneSigns> planes;
    HugePageHashMap<index_t, absl::InlinedVector<int, 4>> on_planes;
    std::vector<absl::InlinedVector<int, 3>> lines_of_plane;
    std::vector<absl::InlinedVector<int, 3>> planes_of_line;
    // Split points: the original segment whose line holds each.
    HugePageHashMap<index_t, Key2> root_of;
    absl::flat_hash_map<std::pair<int, int>, bool> parallel;
    // Records of split faces and dead cells, dropped once they outnumber
    // the live ones.
    std::size_t nb_dead_faces{0};
    std::size_t nb_dead_cells{0};
    // Insertions begun, which tells one insertion's segment splits from the
    // next one's.
    std::uint32_t nb_insertions{0};

    void clear() { *this = CellComplex{}; }
};

}  // namespace exact_kernel
}  // namespace detail
}  // namespace lithra
