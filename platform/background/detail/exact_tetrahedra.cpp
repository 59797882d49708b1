// exact_tetrahedra.cpp: the exact kernel of the background solid. See
// exact_tetrahedra.h for the insertion scheme, candidate_search.h for the
// search of the tetrahedra each triangle may meet.
#include "platform/background/detail/exact_tetrahedra.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <unordered_map>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "platform/background/detail/candidate_search.h"
#include "platform/background/detail/exact_kernel_types.h"
#include "platform/background/detail/homogeneous_point.h"
#include "platform/background/detail/rounding_repair.h"
#include "platform/basic/huge_page_allocator.h"
#include "platform/basic/progress.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/tetrahedron.h"
#include "platform/geometry/vector.h"

namespace lithra {
namespace detail {
namespace {

using Key2 = std::array<index_t, 2>;
using Key3 = std::array<index_t, 3>;
using Cycle = absl::InlinedVector<index_t, 8>;
using FaceList = absl::InlinedVector<int, 12>;
// CornerFlags: per position of a cycle, whether it is a strict corner (or,
// for fan_apexes' result, a possible fan apex).
using CornerFlags = absl::InlinedVector<bool, 8>;

// fan_apexes: the positions of a convex polygon (strict corners flagged,
// at least one) that a conforming fan may start from: a fan from v is
// conforming when every boundary segment collinear with v ends at v, so v
// is a corner whose two sides hold no middle vertex, or the only middle
// vertex of its side.
CornerFlags fan_apexes(const CornerFlags& corner) {
    const std::size_t n = corner.size();
    std::size_t first_corner = 0;
    while (!corner[first_corner])
        ++first_corner;
    // side[i]: the side starting at (a corner) or holding position i;
    // middles[s]: how many middle vertices side s holds.
    absl::InlinedVector<int, 8> side(n, -1);
    absl::InlinedVector<int, 8> middles;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (first_corner + k) % n;
        if (corner[i])
            middles.push_back(0);
        else
            ++middles.back();
        side[i] = static_cast<int>(middles.size() - 1);
    }
    const int nb_sides = static_cast<int>(middles.size());
    CornerFlags apex(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        apex[i] = corner[i] ? middles[side[i]] == 0 &&
                                  middles[(side[i] + nb_sides - 1) % nb_sides] == 0
                            : middles[side[i]] == 1;
    }
    return apex;
}

Key2 key2(index_t a, index_t b) {
    return a < b ? Key2{{a, b}} : Key2{{b, a}};
}
Key3 key3(std::array<index_t, 3> v) {
    std::sort(v.begin(), v.end());
    return v;
}
Key3 facet_key(const std::array<index_t, 4>& tet, local_index_t facet) {
    const auto& local = Tetrahedron::facet_vertices[facet];
    return key3({tet[local[0]], tet[local[1]], tet[local[2]]});
}

// nearest_double: the double nearest to an exact number (ties either way),
// `approx` being an interval around it.
double nearest_double(const Interval& approx, const ExactNumber& exact) {
    if (approx.inf() == approx.sup())
        return approx.inf();
    const auto tight = CGAL::to_interval(exact);
    if (tight.first == tight.second)
        return tight.first;
    const ExactNumber middle = (ExactNumber(tight.first) + ExactNumber(tight.second)) / 2;
    return exact < middle ? tight.first : tight.second;
}

// nearest_double: the double nearest to numerator / denominator (positive
// denominator), `approx` being an interval around it; ties go up, as above.
double nearest_double(const Interval& approx, const mpz_class& numerator,
                      const mpz_class& denominator) {
    if (approx.inf() == approx.sup())
        return approx.inf();
    if (std::nextafter(approx.inf(), approx.sup()) != approx.sup()) {
        const mpq_class exact(numerator, denominator);
        return nearest_double(approx, ExactNumber(exact.get_mpq_t()));
    }
    // Compared with the middle of two neighbouring doubles, a dyadic number.
    mpq_class middle(approx.inf());
    middle += approx.sup();
    middle /= 2;
    const mpz_class difference =
        numerator * middle.get_den() - middle.get_num() * denominator;
    return sgn(difference) < 0 ? approx.inf() : approx.sup();
}

// rounded_point: the exact point rounded to the nearest doubles. The exact
// point is evaluated once, not coordinate by coordinate.
Point<3> rounded_point(const ExactPoint& point) {
    const auto& approx = CGAL::approx(point);
    if (approx.x().is_point() && approx.y().is_point() && approx.z().is_point()) {
        return Point<3>{
            {approx.x().inf() + 0.0, approx.y().inf() + 0.0, approx.z().inf() + 0.0}};
    }
    const auto& exact = CGAL::exact(point);
    // Adding 0.0 turns a negative zero into zero.
    return Point<3>{{nearest_double(approx.x(), exact.x()) + 0.0,
                     nearest_double(approx.y(), exact.y()) + 0.0,
                     nearest_double(approx.z(), exact.z()) + 0.0}};
}

void check_finite(const Point<3>& point, index_t vertex, const char* where) {
    for (local_index_t axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(point.value(axis))) {
            throw QuarzelException("[", where, "] Vertex ", vertex,
                                   " has a non-finite coordinate.");
        }
    }
}

// in_closed_triangle: the point lies in the closed triangle, decided by
// filtered predicates (no exact construction).
bool in_closed_triangle(const Kernel::Triangle_3& triangle, const ExactPoint& point) {
    const auto& a = triangle.vertex(0);
    const auto& b = triangle.vertex(1);
    const auto& c = triangle.vertex(2);
    if (CGAL::orientation(a, b, c, point) != CGAL::COPLANAR)
        return false;
    return CGAL::coplanar_orientation(a, b, c, point) != CGAL::NEGATIVE &&
           CGAL::coplanar_orientation(b, c, a, point) != CGAL::NEGATIVE &&
           CGAL::coplanar_orientation(c, a, b, point) != CGAL::NEGATIVE;
}

int sign_of(CGAL::Oriented_side side) {
    return side == CGAL::ON_POSITIVE_SIDE ? 1 : side == CGAL::ON_NEGATIVE_SIDE ? -1 : 0;
}

// in_two_threads calls action(i) for every i below n, the upper half on a
// second thread; the calls must not write to shared data. An exception
// thrown by a call is thrown here once both halves are done.
template <typename Action>
void in_two_threads(std::size_t n, const Action& action) {
    // Below this, a thread costs more than it saves.
    constexpr std::size_t kMinimum = 256;
    if (n < kMinimum) {
        for (std::size_t i = 0; i < n; ++i)
            action(i);
        return;
    }
    std::exception_ptr failure;
    std::thread helper([&] {
        try {
            for (std::size_t i = n / 2; i < n; ++i)
                action(i);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        for (std::size_t i = 0; i < n / 2; ++i)
            action(i);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (failure)
        std::rethrow_exception(failure);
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

}  // namespace

// border_volume: the volume enclosed by the border facets of the mesh, from
// the divergence theorem: the sum over outward border facets (a, b, c) of the
// signed volume of (origin, a, b, c). Exact, and it costs only the border.
ExactNumber border_volume(absl::Span<const ExactPoint> p,
                          absl::Span<const std::array<index_t, 4>> tets,
                          absl::Span<const std::array<index_t, 4>> adjacency,
                          const HugePageVector<char>* dead) {
    ExactNumber volume{0};
    const ExactPoint origin(0, 0, 0);
    for (index_t t = 0; t < tets.size(); ++t) {
        if (dead != nullptr && (*dead)[t])
            continue;
        for (local_index_t f = 0; f < 4; ++f) {
            if (adjacency[t][f] != NO_ID)
                continue;
            const auto& local = Tetrahedron::facet_vertices[f];
            const auto& tet = tets[t];
            // Facet f lists (1, 2, 3), (0, 2, 3), (0, 1, 3), (0, 1, 2): the
            // even ones face outward for a positive tetrahedron.
            const index_t a = tet[local[0]];
            const index_t b = f % 2 == 0 ? tet[local[1]] : tet[local[2]];
            const index_t c = f % 2 == 0 ? tet[local[2]] : tet[local[1]];
            volume +=
                CGAL::exact(Kernel::Tetrahedron_3(origin, p[a], p[b], p[c]).volume());
        }
    }
    return volume;
}

struct ExactTetrahedra::Impl {
    HugePageVector<ExactPoint> exact;
    // The same points in homogeneous integer coordinates, for the exact
    // stages of the predicates.
    HugePageVector<HomogeneousPoint> homogeneous;
    HugePageVector<Point<3>> rounded;
    HugePageVector<std::array<index_t, 4>> tets;
    HugePageVector<std::array<index_t, 4>> adjacency;
    HugePageVector<BlockList> blocks;
    HugePageVector<char> dead;
    HugePageHashMap<Key3, FacetTags> tags;
    // The inserted triangles, for the checks.
    absl::flat_hash_map<MeshPolygon, std::array<Point<3>, 3>> inserted;
    // The meshes inserted, even those with no triangle.
    absl::flat_hash_set<uuid> inserted_meshes;
    // Moves the doubles of the points the exact cuts made wherever their
    // nearest doubles flatten or invert a tetrahedron.
    RoundingRepair repair;
    ExactNumber initial_volume{0};
    // The border facets of the initial mesh, for the checks.
    std::vector<Kernel::Triangle_3> initial_border;
    TetrahedronGrid grid;
    // The convex cells of the tetrahedra: cell_of_tet[t] is tetrahedron t's
    // cell, -1 for a tetrahedron that is a cell of its own.
    CellComplex complex;
    HugePageVector<int> cell_of_tet;

    void compute_adjacency();
    // compact drops the dead tetrahedra, the others keeping their order;
    // returns old index -> new index (NO_ID for a dead one).
    HugePageVector<index_t> compact();
    // replace_tetrahedra kills the tetrahedra of `region` and adds `new_tets`
    // (new_origins[i]: the region tetrahedron whose blocks new tet i takes,
    // new_cells[i]: its cell), linking them to each other and to the
    // neighbours of the region. The new tetrahedra must fill the region
    // conformingly.
    void replace_tetrahedra(const HugePageHashSet<index_t>& region,
                            const HugePageVector<std::array<index_t, 4>>& new_tets,
                            const HugePageVector<index_t>& new_origins,
                            const HugePageVector<int>& new_cells);
    // forget_cells makes every tetrahedron a cell of its own again.
    void forget_cells() {
        complex.clear();
        cell_of_tet.assign(tets.size(), -1);
    }

    // add_vertex evaluates the point exactly at once: it needs its nearest
    // doubles anyway, and the tight intervals this leaves make the filters
    // of every later predicate on it succeed far more often.
    index_t add_vertex(const ExactPoint& point) {
        const auto& rationals = CGAL::exact(point);
        homogeneous.push_back(HomogeneousPoint::from_rationals(
            rationals.x(), rationals.y(), rationals.z()));
        exact.push_back(point);
        rounded.push_back(rounded_point(point));
        return static_cast<index_t>(exact.size() - 1);
    }
    index_t add_vertex(HomogeneousPoint point) {
        auto rationals = point.rationals();
        exact.emplace_back(ExactPoint::Rep(Kernel::Exact_kernel::Point_3(
            std::move(rationals[0]), std::move(rationals[1]), std::move(rationals[2]))));
        const auto& approx = CGAL::approx(exact.back());
        // Adding 0.0 turns a negative zero into zero.
        rounded.push_back(Point<3>{{nearest_double(approx.x(), point.x, point.w) + 0.0,
                                    nearest_double(approx.y(), point.y, point.w) + 0.0,
                                    nearest_double(approx.z(), point.z, point.w) + 0.0}});
        homogeneous.push_back(std::move(point));
        return static_cast<index_t>(exact.size() - 1);
    }
};

void ExactTetrahedra::Impl::compute_adjacency() {
    absl::flat_hash_map<Key3, PolyhedronFacet> open;
    open.reserve(tets.size() * 2);
    adjacency.assign(tets.size(), {{NO_ID, NO_ID, NO_ID, NO_ID}});
    for (index_t t = 0; t < tets.size(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            const Key3 key = facet_key(tets[t], f);
            auto found = open.find(key);
            if (found == open.end()) {
                open.emplace(key, PolyhedronFacet{t, f});
                continue;
            }
            const PolyhedronFacet other = found->second;
            if (other.polyhedron_id == NO_ID ||
                adjacency[other.polyhedron_id][other.facet_id] != NO_ID) {
                throw QuarzelException(
                    "[ExactTetrahedra::initialize] A facet is shared by more than two "
                    "tetrahedra.");
            }
            adjacency[t][f] = other.polyhedron_id;
            adjacency[other.polyhedron_id][other.facet_id] = t;
        }
    }
}

HugePageVector<index_t> ExactTetrahedra::Impl::compact() {
    HugePageVector<index_t> old_to_new(tets.size(), NO_ID);
    index_t nb = 0;
    for (index_t t = 0; t < tets.size(); ++t) {
        if (!dead[t])
            old_to_new[t] = nb++;
    }
    for (index_t t = 0; t < tets.size(); ++t) {
        const index_t n = old_to_new[t];
        if (n == NO_ID)
            continue;
        tets[n] = tets[t];
        blocks[n] = std::move(blocks[t]);
        cell_of_tet[n] = cell_of_tet[t];
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t a = adjacency[t][f];
            adjacency[n][f] = a == NO_ID ? NO_ID : old_to_new[a];
        }
    }
    tets.resize(nb);
    blocks.resize(nb);
    cell_of_tet.resize(nb);
    adjacency.resize(nb);
    dead.assign(nb, 0);
    return old_to_new;
}

void ExactTetrahedra::Impl::replace_tetrahedra(
    const HugePageHashSet<index_t>& region,
    const HugePageVector<std::array<index_t, 4>>& new_tets,
    const HugePageVector<index_t>& new_origins, const HugePageVector<int>& new_cells) {
    // Links: facets on the region's border keep their outside neighbour.
    HugePageHashMap<Key3, PolyhedronFacet> border;
    for (index_t t : region) {
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t other = adjacency[t][f];
            if (other == NO_ID || region.contains(other))
                continue;
            local_index_t back = 0;
            while (adjacency[other][back] != t)
                ++back;
            border.emplace(facet_key(tets[t], f), PolyhedronFacet{other, back});
        }
        dead[t] = 1;
    }
    HugePageHashMap<Key3, PolyhedronFacet> open;
    const index_t first = static_cast<index_t>(tets.size());
    for (std::size_t i = 0; i < new_tets.size(); ++i) {
        const index_t t = first + static_cast<index_t>(i);
        tets.push_back(new_tets[i]);
        adjacency.push_back({{NO_ID, NO_ID, NO_ID, NO_ID}});
        blocks.push_back(blocks[new_origins[i]]);
        cell_of_tet.push_back(new_cells[i]);
        dead.push_back(0);
        for (local_index_t f = 0; f < 4; ++f) {
            const Key3 key = facet_key(new_tets[i], f);
            auto found = open.find(key);
            if (found != open.end()) {
                adjacency[t][f] = found->second.polyhedron_id;
                adjacency[found->second.polyhedron_id][found->second.facet_id] = t;
                open.erase(found);
            } else {
                open.emplace(key, PolyhedronFacet{t, f});
            }
        }
    }
    for (const auto& [key, facet] : open) {
        auto found = border.find(key);
        if (found == border.end())
            continue;
        adjacency[facet.polyhedron_id][facet.facet_id] = found->second.polyhedron_id;
        adjacency[found->second.polyhedron_id][found->second.facet_id] =
            facet.polyhedron_id;
        border.erase(found);
    }
    if (!border.empty()) {
        throw QuarzelException(
            "[BackgroundSolidInserter::insert_surface] The rebuilt tetrahedra do not "
            "match "
            "their neighbours.");
    }
    for (std::size_t i = 0; i < new_tets.size(); ++i) {
        grid.insert(first + static_cast<index_t>(i), rounded, new_tets[i]);
    }
}

namespace {

// SurfaceInsertion: the cell complex of the tetrahedra met by one surface.
// Cells stay convex polyhedra while the surface's triangles cut them; they
// are tetrahedralised once, by finish(), so that later triangles cut only
// the true cell edges and not the diagonals of a tetrahedralisation.
// Planes (triangles' planes, walls, facets of the cut tetrahedra) are
// registered by index, each with the cached sides of the vertices tested.
class SurfaceInsertion {
public:
    explicit SurfaceInsertion(ExactTetrahedra::Impl& mesh)
        : mesh_(mesh),
          faces_(mesh.complex.faces),
          cells_(mesh.complex.cells),
          face_of_key_(mesh.complex.face_of_key),
          planes_(mesh.complex.planes),
          on_planes_(mesh.complex.on_planes),
          lines_of_plane_(mesh.complex.lines_of_plane),
          planes_of_line_(mesh.complex.planes_of_line),
          root_of_(mesh.complex.root_of),
          parallel_(mesh.complex.parallel),
          nb_old_vertices_(static_cast<index_t>(mesh.exact.size())) {
        ++mesh.complex.nb_insertions;
    }

    void insert(const MeshPolygon& tag, const std::array<Point<3>, 3>& corners);
    void finish();

private:
    // sign: side of a vertex w.r.t. a registered plane, cached. A vertex
    // created on a segment whose two ends lie on a plane lies on it too: that
    // knowledge answers most queries on constructed points without exact
    // arithmetic.
    int sign(int plane_id, index_t vertex) {
        // A small direct-mapped table of the latest answers first: a cell's
        // vertices are asked about the same plane again and again.
        const std::uint64_t key =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(plane_id)) << 32) |
            vertex;
        RecentSign& recent =
            recent_signs_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kRecentSignsBits)];
        if (recent.key == key)
            return recent.sign;
        PlaneSigns& plane = planes_[plane_id];
        auto found = plane.cache.find(vertex);
        if (found != plane.cache.end()) {
            recent = RecentSign{key, found->second};
            return found->second;
        }
        int s;
        if (lies_on(plane_id, vertex)) {
            s = 0;
        } else {
            s = side_of(plane_id, vertex);
            if (s == 0) {
                auto& on = on_planes_[vertex];
                on.push_back(plane_id);
                close_on_lines(on);
            }
        }
        plane.cache.emplace(vertex, static_cast<signed char>(s));
        recent = RecentSign{key, static_cast<signed char>(s)};
        return s;
    }
    int sign(const Wall& wall, index_t vertex) {
        return wall.orientation * sign(wall.plane, vertex);
    }
    bool lies_on(int plane_id, index_t vertex) const {
        auto found = on_planes_.find(vertex);
        return found != on_planes_.end() &&
               std::find(found->second.begin(), found->second.end(), plane_id) !=
                   found->second.end();
    }
    // side_of: the side of the vertex, in intervals first and exactly only
    // when they cannot tell.
    int side_of(int plane_id, index_t vertex) const {
        return filtered<CGAL::Sign>(
            [&] { return CGAL::sign(approx_value(plane_id, vertex)); },
            [&] {
                return static_cast<CGAL::Sign>(
                    integer_plane(plane_id).side(mesh_.homogeneous[vertex]));
            });
    }
    const IntegerPlane& integer_plane(int plane_id) const {
        PlaneSigns& plane = planes_[plane_id];
        if (!plane.integer) {
            const auto& t = plane.through;
            if (t[0] != NO_ID) {
                const auto& h = mesh_.homogeneous;
                plane.integer = std::make_shared<const IntegerPlane>(
                    IntegerPlane::through(h[t[0]], h[t[1]], h[t[2]]));
            } else {
                const auto& q = CGAL::exact(plane.plane);
                plane.integer = std::make_shared<const IntegerPlane>(
                    IntegerPlane::from_rationals(q.a(), q.b(), q.c(), q.d()));
            }
        }
        return *plane.integer;
    }
    // exact_plane_value: the plane's equation at the vertex, on the exact
    // values.
    ExactNumber exact_plane_value(int plane_id, index_t vertex) const {
        const auto& q = CGAL::exact(planes_[plane_id].plane);
        const auto& p = CGAL::exact(mesh_.exact[vertex]);
        return q.a() * p.x() + q.b() * p.y() + q.c() * p.z() + q.d();
    }
    Interval approx_value(int plane_id, index_t vertex) const {
        const auto& q = CGAL::approx(planes_[plane_id].plane);
        const auto& p = CGAL::approx(mesh_.exact[vertex]);
        return q.a() * p.x() + q.b() * p.y() + q.c() * p.z() + q.d();
    }
    // sign_of_difference: sign of u(a) w(b) - w(a) u(b) for planes u, w,
    // in intervals first and exactly only when they cannot tell.
    int sign_of_difference(int u, int w, index_t a, index_t b) const {
        return filtered<CGAL::Sign>(
            [&] {
                return CGAL::sign(approx_value(u, a) * approx_value(w, b) -
                                  approx_value(w, a) * approx_value(u, b));
            },
            [&] {
                // Integer values are the plane values times positive factors
                // (the point's and the plane's) that the two products share.
                const auto& h = mesh_.homogeneous;
                const IntegerPlane& pu = integer_plane(u);
                const IntegerPlane& pw = integer_plane(w);
                return static_cast<CGAL::Sign>(sgn(mpz_class(
                    pu.value(h[a]) * pw.value(h[b]) - pw.value(h[a]) * pu.value(h[b]))));
            });
    }
    // crosses_on_line: segment a b lies on a plane through the surface edge
    // shared by `cut` and `wall`, so it crosses `cut` on that edge's line,
    // which `wall` holds.
    bool crosses_on_line(index_t a, index_t b, int cut, int wall) const {
        auto on_a = on_planes_.find(a);
        auto on_b = on_planes_.find(b);
        if (on_a == on_planes_.end() || on_b == on_planes_.end())
            return false;
        for (int line : lines_of_plane_[wall]) {
            const auto& lines = lines_of_plane_[cut];
            if (std::find(lines.begin(), lines.end(), line) == lines.end())
                continue;
            for (int q : planes_of_line_[line]) {
                if (q != cut &&
                    std::find(on_a->second.begin(), on_a->second.end(), q) !=
                        on_a->second.end() &&
                    std::find(on_b->second.begin(), on_b->second.end(), q) !=
                        on_b->second.end()) {
                    return true;
                }
            }
        }
        return false;
    }
    // crossing_sign: side w.r.t. `wall` of the point where segment a b
    // crosses plane `cut` (a and b strictly on both sides of it).
    int crossing_sign(index_t a, index_t b, int cut, const Wall& wall) {
        const int sa = sign(wall.plane, a), sb = sign(wall.plane, b);
        int s;
        if (sa >= 0 && sb >= 0) {
            s = sa + sb > 0 ? 1 : 0;
        } else if (sa <= 0 && sb <= 0) {
            s = -1;
        } else if (crosses_on_line(a, b, cut, wall.plane)) {
            s = 0;
        } else {
            // On the segment, wall(x) = (cut(a) wall(b) - wall(a) cut(b)) /
            // (cut(a) - cut(b)), and cut(a) - cut(b) has the sign of cut(a).
            s = sign_of_difference(cut, wall.plane, a, b) * sign(cut, a);
        }
        return wall.orientation * s;
    }

    void push_between(index_t a, index_t b, Cycle& out) const {
        auto found = split_of_.find(key2(a, b));
        if (found == split_of_.end())
            return;
        const index_t w = found->second;
        push_between(a, w, out);
        out.push_back(w);
        push_between(w, b, out);
    }
    // expand rewrites a face cycle with every split point of its segments;
    // a face that grows needs a new shape and triangulation. Nothing to do
    // when no segment at one of its vertices was split since the face's
    // last expansion.
    void expand(Face& face) const {
        const auto insertion = static_cast<std::uint64_t>(mesh_.complex.nb_insertions)
                               << 32;
        const std::uint64_t stamp = insertion | split_of_.size();
        if (face.expanded == stamp)
            return;
        const std::uint64_t last =
            (face.expanded >> 32) == (insertion >> 32) ? face.expanded & 0xffffffffu : 0;
        face.expanded = stamp;
        bool split_since = false;
        for (const index_t v : face.cycle)
            split_since |= v < split_stamp_.size() && split_stamp_[v] > last;
        if (!split_since)
            return;
        Cycle out;
        const auto n = face.cycle.size();
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(face.cycle[i]);
            push_between(face.cycle[i], face.cycle[(i + 1) % n], out);
        }
        if (out.size() != n) {
            face.shaped = false;
            face.triangulated = false;
        }
        face.cycle = std::move(out);
    }

    // leaf_faces: the faces of the cell that are not split, on the stack
    // for the usual cells.
    FaceList leaf_faces(const Cell& cell) const {
        FaceList leaves, stack(cell.faces.rbegin(), cell.faces.rend());
        while (!stack.empty()) {
            const int f = stack.back();
            stack.pop_back();
            if (faces_[f].children[0] < 0) {
                leaves.push_back(f);
            } else {
                stack.push_back(faces_[f].children[1]);
                stack.push_back(faces_[f].children[0]);
            }
        }
        return leaves;
    }

    int add_face(Cycle cycle) {
        faces_.emplace_back();
        faces_.back().cycle = std::move(cycle);
        return static_cast<int>(faces_.size() - 1);
    }

    // add_tet_cell makes tetrahedron t, which has no cell, a cell of the
    // complex, sharing the faces already made of its facets, and a root of
    // this insertion.
    int add_tet_cell(index_t t) {
        Cell cell;
        const auto& tet = mesh_.tets[t];
        for (local_index_t f = 0; f < 4; ++f) {
            const Key3 key = facet_key(tet, f);
            auto found = face_of_key_.find(key);
            if (found != face_of_key_.end()) {
                cell.faces.push_back(found->second);
                continue;
            }
            const auto& local = Tetrahedron::facet_vertices[f];
            const int face = add_face({tet[local[0]], tet[local[1]], tet[local[2]]});
            // The facet's plane, known to hold its corners, so that points
            // cut on the facet are known to lie on it.
            const auto& p = mesh_.exact;
            const int plane = add_plane(
                Kernel::Plane_3(p[tet[local[0]]], p[tet[local[1]]], p[tet[local[2]]]));
            planes_[plane].through = {{tet[local[0]], tet[local[1]], tet[local[2]]}};
            Face& added = faces_[face];
            added.plane = plane;
            for (local_index_t k = 0; k < 3; ++k)
                on_planes_[tet[local[k]]].push_back(plane);
            added.triangulated = true;
            added.triangles.push_back({{tet[local[0]], tet[local[1]], tet[local[2]]}});
            auto tags = mesh_.tags.find(key);
            if (tags != mesh_.tags.end())
                added.tags = tags->second;
            face_of_key_.emplace(key, face);
            cell.faces.push_back(face);
        }
        cells_.push_back(std::move(cell));
        const int id = static_cast<int>(cells_.size() - 1);
        mesh_.cell_of_tet[t] = id;
        activate(id);
        return id;
    }
    // activate makes a cell of the complex a root of this insertion.
    void activate(int id) {
        auto [found, inserted] = pieces_of_root_.try_emplace(id);
        if (!inserted)
            return;
        found->second.push_back(id);
        cells_[id].root = id;
        roots_.push_back(id);
    }
    // root_of_tet: the root holding tetrahedron t, made one if needed.
    int root_of_tet(index_t t) {
        const int cell = mesh_.cell_of_tet[t];
        if (cell < 0)
            return add_tet_cell(t);
        activate(cell);
        return cell;
    }

    // crossing_point: where segment a b, whose ends lie strictly on both
    // sides of the plane, crosses it, in integer homogeneous coordinates.
    HomogeneousPoint crossing_point(index_t a, index_t b, int plane_id) const {
        const auto& h = mesh_.homogeneous;
        return integer_plane(plane_id).crossing(h[a], h[b]);
    }
    // orientation_of: the orientation of four vertices, in intervals first
    // and exactly only when they cannot tell.
    CGAL::Orientation orientation_of(index_t a, index_t b, index_t c, index_t d) const {
        const auto& p = mesh_.exact;
        const auto& h = mesh_.homogeneous;
        return filtered<CGAL::Orientation>(
            [&] {
                return CGAL::orientation(CGAL::approx(p[a]), CGAL::approx(p[b]),
                                         CGAL::approx(p[c]), CGAL::approx(p[d]));
            },
            [&] {
                // Moving a last is an odd permutation.
                return static_cast<CGAL::Orientation>(
                    -IntegerPlane::through(h[b], h[c], h[d]).side(h[a]));
            });
    }
    // collinear_vertices: in intervals first and exactly only when they
    // cannot tell.
    bool collinear_vertices(index_t a, index_t b, index_t c) const {
        const auto& p = mesh_.exact;
        const auto& h = mesh_.homogeneous;
        return filtered<bool>(
            [&] {
                return CGAL::collinear(CGAL::approx(p[a]), CGAL::approx(p[b]),
                                       CGAL::approx(p[c]));
            },
            [&] { return collinear(h[a], h[b], h[c]); });
    }
    // split_cell cuts a cell by a plane. Returns the pieces {plus, minus}, or
    // {cell, -1} when the cell lies on the closed positive side, {-1, cell}
    // on the closed negative side.
    // `leaves`: the cell's leaf faces, when the caller has them.
    std::array<int, 2> split_cell(int id, int plane_id, const FaceList* leaves = nullptr);
    // split_segments inserts the points where the plane crosses the
    // segments of the cycle (`cell_root`: the root of the cell at hand).
    void split_segments(const Cycle& cycle, int plane_id, int cell_root);
    // split_face splits a leaf face whose crossing segments are already
    // split; returns its parts {plus, minus}, -1 for a missing side.
    std::array<int, 2> split_face(int f, int plane_id);
    // on_root: the vertex lies on the line of the original segment `root`
    // (one of its ends, or a point that split it).
    bool on_root(index_t v, const Key2& root) const {
        if (v == root[0] || v == root[1])
            return true;
        auto found = root_of_.find(v);
        return found != root_of_.end() && found->second == root;
    }
    // on_two_planes: the three vertices are known to lie on two planes that
    // are not parallel, hence on their common line. With `undecided`, it only
    // reads the table of parallel planes (and may run beside other readers):
    // a pair missing from it sets *undecided when no other pair decides.
    bool on_two_planes(index_t a, index_t b, index_t c, bool* undecided = nullptr) {
        auto on_a = on_planes_.find(a);
        auto on_b = on_planes_.find(b);
        auto on_c = on_planes_.find(c);
        if (on_a == on_planes_.end() || on_b == on_planes_.end() ||
            on_c == on_planes_.end()) {
            return false;
        }
        absl::InlinedVector<int, 4> common;
        for (int q : on_a->second) {
            if (std::find(on_b->second.begin(), on_b->second.end(), q) !=
                    on_b->second.end() &&
                std::find(on_c->second.begin(), on_c->second.end(), q) !=
                    on_c->second.end()) {
                common.push_back(q);
            }
        }
        bool missing = false;
        for (std::size_t i = 0; i < common.size(); ++i) {
            for (std::size_t j = i + 1; j < common.size(); ++j) {
                if (undecided == nullptr) {
                    if (!parallel_planes(common[i], common[j]))
                        return true;
                    continue;
                }
                auto known = parallel_.find(parallel_key(common[i], common[j]));
                if (known == parallel_.end())
                    missing = true;
                else if (!known->second)
                    return true;
            }
        }
        if (missing)
            *undecided = true;
        return false;
    }
    // parallel_integer_planes: the normals are parallel, in intervals
    // first and exactly only when they cannot tell.
    bool parallel_integer_planes(int q1, int q2) const {
        return filtered<bool>(
            [&] {
                return CGAL::parallel(CGAL::approx(planes_[q1].plane),
                                      CGAL::approx(planes_[q2].plane));
            },
            [&] {
                const IntegerPlane& u = integer_plane(q1);
                const IntegerPlane& w = integer_plane(q2);
                return u.b * w.c == u.c * w.b && u.c * w.a == u.a * w.c &&
                       u.a * w.b == u.b * w.a;
            });
    }
    // parallel_planes: parallel_integer_planes, kept in the table of
    // parallel planes under parallel_key.
    static std::pair<int, int> parallel_key(int q1, int q2) {
        return {std::min(q1, q2), std::max(q1, q2)};
    }
    bool parallel_planes(int q1, int q2) {
        auto [found, inserted] = parallel_.try_emplace(parallel_key(q1, q2), false);
        if (inserted)
            found->second = parallel_integer_planes(q1, q2);
        return found->second;
    }
    // close_on_lines: a point on two distinct planes through a surface edge
    // lies on that edge's line, hence on every plane through it. (The
    // planes of two coplanar triangles sharing an edge are the same plane:
    // being on both says nothing of the edge's line.)
    void close_on_lines(absl::InlinedVector<int, 4>& on) {
        for (std::size_t i = 0; i < on.size(); ++i) {
            for (std::size_t j = i + 1; j < on.size(); ++j) {
                for (int line : lines_of_plane_[on[i]]) {
                    const auto& other = lines_of_plane_[on[j]];
                    if (std::find(other.begin(), other.end(), line) == other.end())
                        continue;
                    if (parallel_planes(on[i], on[j]))
                        continue;
                    for (int q : planes_of_line_[line]) {
                        if (std::find(on.begin(), on.end(), q) == on.end())
                            on.push_back(q);
                    }
                }
            }
        }
    }
    int add_plane(const Kernel::Plane_3& plane) {
        lines_of_plane_.emplace_back();
        planes_.emplace_back();
        planes_.back().plane = plane;
        return static_cast<int>(planes_.size() - 1);
    }
    // SectionSigns: which sides of a wall the section of a cell by the
    // triangle's plane reaches.
    struct SectionSigns {
        bool negative{false};
        bool positive{false};
    };
    // The next three take the cell's leaf faces, expanded.
    SectionSigns section_signs(const FaceList& leaves, int cut, const Wall& wall);
    // needed_walls: among the walls whose line crosses the section S of the
    // cell by the triangle's plane, those whose edge (the segment, not its
    // line) reaches the interior of S. Cutting by these alone leaves S's
    // part inside the triangle as a face; an empty answer means S meets the
    // triangle in no area.
    std::array<bool, 3> needed_walls(const FaceList& leaves, index_t t,
                                     const std::array<bool, 3>& crossing);
    // plane_signs: {has negative, has zero, has positive} over the cell.
    std::array<bool, 3> plane_signs(const FaceList& leaves, int plane_id);
    // insert_triangle cuts the cells of the candidates (the tetrahedra that
    // may meet triangle t) and tags the faces inside the triangle.
    void insert_triangle(index_t t, const MeshPolygon& tag,
                         absl::Span<const index_t> candidates);
    void process_piece(int cell, index_t t, std::vector<int>& touched);
    // prepare_shape computes the face's shape (see Face) once. `concurrent`:
    // it writes to the face only and reads the shared tables, so faces may be
    // shaped on two threads; returns false, leaving the face unshaped, when
    // that needs a table entry not made yet.
    bool prepare_shape(Face& face, bool concurrent = false);
    // triangulate_face fans the face from `wanted` (a valid fan apex of
    // it) or, by default, from its smallest-index valid apex.
    void triangulate_face(Face& face, index_t wanted = NO_ID);
    // choose_apex picks the vertex to cone the cell from (see
    // tetrahedralize) and reserves the faces it must fan; NO_ID when none
    // fits.
    index_t choose_apex(const Cell& cell);
    // fans_from: whether the face can be fanned from its vertex at
    // `position`, as a cell coned from that vertex needs: a face with an
    // inner vertex never, a plain triangle always, a face triangulated
    // already only from its apex, else from a fan apex (the reserved one,
    // if any, when `reservations`).
    bool fans_from(const Face& face, std::size_t position, bool reservations) const {
        const index_t v = face.cycle[position];
        if (face.inner != NO_ID)
            return false;
        if (face.cycle.size() == 3)
            return true;
        if (face.triangulated)
            return face.apex == v;
        if (reservations && face.reserved != NO_ID)
            return face.reserved == v;
        return face.fan_apex[position];
    }
    // count_apexes: how many vertices could cone the cell, reservations
    // aside.
    std::size_t count_apexes(const Cell& cell);
    // tetrahedralize cones cell `id` from its inner vertex if it has one,
    // else from `apex`, else (NO_ID) from a new inner vertex at its
    // centroid.
    void tetrahedralize(int id, index_t apex,
                        HugePageVector<std::array<index_t, 4>>& out);
    std::vector<index_t> tets_around_edge(index_t start, index_t a, index_t b) const;
    // compact_complex keeps leaf faces only in the cells of this insertion
    // and drops dead records once they outnumber the live ones.
    void compact_complex();

    ExactTetrahedra::Impl& mesh_;
    // The complex, kept by the mesh between insertions; a reference into
    // faces_, cells_ or planes_ is never held across an addition to them.
    decltype(CellComplex::faces)& faces_;
    decltype(CellComplex::cells)& cells_;
    decltype(CellComplex::face_of_key)& face_of_key_;
    decltype(CellComplex::planes)& planes_;
    decltype(CellComplex::on_planes)& on_planes_;
    std::vector<absl::InlinedVector<int, 3>>& lines_of_plane_;
    std::vector<absl::InlinedVector<int, 3>>& planes_of_line_;
    decltype(CellComplex::root_of)& root_of_;
    absl::flat_hash_map<std::pair<int, int>, bool>& parallel_;
    // The cells met by this insertion (roots), each with the live cells cut
    // from it.
    absl::flat_hash_map<int, std::vector<int>> pieces_of_root_;
    std::vector<int> roots_;
    // Segment splits of this insertion. Every face holding a split segment
    // is expanded before the insertion ends, so they are not kept.
    absl::flat_hash_map<Key2, index_t> split_of_;
    struct RecentSign {
        std::uint64_t key{~std::uint64_t{0}};
        signed char sign{0};
    };
    static constexpr int kRecentSignsBits = 12;
    std::vector<RecentSign> recent_signs_ =
        std::vector<RecentSign>(std::size_t{1} << kRecentSignsBits);
    // Per vertex, the number of splits when a segment at it was last split.
    std::vector<std::uint32_t> split_stamp_;
    void add_split(const Key2& segment, index_t point) {
        split_of_.emplace(segment, point);
        const auto count = static_cast<std::uint32_t>(split_of_.size());
        for (const index_t end : segment) {
            if (end >= split_stamp_.size())
                split_stamp_.resize(
                    std::max<std::size_t>(end + 1, 2 * split_stamp_.size()));
            split_stamp_[end] = count;
        }
    }
    // Splits of segments joining two vertices older than this insertion, with
    // the root of the cut cell: such a segment may be a mesh edge shared by
    // cells this insertion has not met.
    std::vector<std::pair<Key2, int>> old_segment_splits_;
    // Faces whose tags changed.
    std::vector<int> retagged_;
    // Scratch lists of insert_triangle, kept to spare their allocations.
    std::vector<int> touched_;
    std::vector<int> checked_faces_;
    index_t nb_old_vertices_{0};

    // Per surface triangle: its plane (-1 for a degenerate one)
    // and its three walls; and the exact surface points.
    std::vector<int> triangle_plane_;
    std::vector<std::array<Wall, 3>> walls_;
    std::vector<ExactPoint> surface_points_;
    std::vector<std::array<index_t, 3>> surface_triangles_;

public:
    void insert_surface(const uuid& mesh_id, absl::Span<const Point<3>> points,
                        absl::Span<const std::array<index_t, 3>> triangles);
};

void SurfaceInsertion::split_segments(const Cycle& cycle, int plane_id, int cell_root) {
    const auto n = cycle.size();
    for (std::size_t i = 0; i < n; ++i) {
        const index_t a = cycle[i], b = cycle[(i + 1) % n];
        if (sign(plane_id, a) * sign(plane_id, b) >= 0)
            continue;
        const Key2 key = key2(a, b);
        if (split_of_.contains(key))
            continue;
        const index_t w = mesh_.add_vertex(crossing_point(a, b, plane_id));
        planes_[plane_id].cache.emplace(w, static_cast<signed char>(0));
        // w lies on the cutting plane and on every plane holding a and b.
        absl::InlinedVector<int, 4> on{plane_id};
        auto on_a = on_planes_.find(a);
        auto on_b = on_planes_.find(b);
        if (on_a != on_planes_.end() && on_b != on_planes_.end()) {
            for (int q : on_a->second) {
                if (q != plane_id && std::find(on_b->second.begin(), on_b->second.end(),
                                               q) != on_b->second.end()) {
                    on.push_back(q);
                }
            }
        }
        close_on_lines(on);
        on_planes_[w] = std::move(on);
        // w splits a b: it is collinear with anything on that segment's line.
        Key2 root = key2(a, b);
        for (const index_t end : {a, b}) {
            auto found = root_of_.find(end);
            if (found != root_of_.end() && on_root(end == a ? b : a, found->second))
                root = found->second;
        }
        root_of_.emplace(w, root);
        add_split(key, w);
        if (a < nb_old_vertices_ && b < nb_old_vertices_)
            old_segment_splits_.emplace_back(key, cell_root);
    }
}

std::array<int, 2> SurfaceInsertion::split_face(int f, int plane_id) {
    expand(faces_[f]);
    const Cycle cycle = faces_[f].cycle;
    const auto n = cycle.size();
    bool has_plus = false, has_minus = false;
    absl::InlinedVector<std::size_t, 2> zeros;
    for (std::size_t i = 0; i < n; ++i) {
        const int s = sign(plane_id, cycle[i]);
        has_plus |= s > 0;
        has_minus |= s < 0;
        if (s == 0)
            zeros.push_back(i);
    }
    if (!has_minus)
        return {{f, -1}};
    if (!has_plus)
        return {{-1, f}};
    if (zeros.size() != 2) {
        throw QuarzelException(
            "[BackgroundSolidInserter::insert_surface] A cut face does not meet the "
            "cutting plane in exactly two boundary points.");
    }
    Cycle first, second;
    for (std::size_t i = zeros[0]; i != zeros[1]; i = (i + 1) % n)
        first.push_back(cycle[i]);
    first.push_back(cycle[zeros[1]]);
    for (std::size_t i = zeros[1]; i != zeros[0]; i = (i + 1) % n)
        second.push_back(cycle[i]);
    second.push_back(cycle[zeros[0]]);
    const bool first_is_plus = sign(plane_id, first[1]) > 0;
    const Key2 chord = key2(first.front(), first.back());
    const int a = add_face(std::move(first));
    const int b = add_face(std::move(second));
    faces_[a].tags = faces_[f].tags;
    faces_[b].tags = faces_[f].tags;
    faces_[a].plane = faces_[b].plane = faces_[f].plane;
    faces_[f].children = {{a, b}};
    const index_t inner = faces_[f].inner;
    if (inner != NO_ID) {
        // The inner vertex goes to the part holding it, or splits the chord.
        const int side = sign(plane_id, inner);
        if (side == 0) {
            add_split(chord, inner);
            root_of_.emplace(inner, chord);
        } else {
            faces_[(side > 0) == first_is_plus ? a : b].inner = inner;
        }
    }
    ++mesh_.complex.nb_dead_faces;
    return first_is_plus ? std::array<int, 2>{{a, b}} : std::array<int, 2>{{b, a}};
}

std::array<int, 2> SurfaceInsertion::split_cell(int id, int plane_id,
                                                const FaceList* known_leaves) {
    const FaceList leaves =
        known_leaves != nullptr ? *known_leaves : leaf_faces(cells_[id]);
    bool positive = false, negative = false;
    for (int f : leaves) {
        expand(faces_[f]);
        for (index_t v : faces_[f].cycle) {
            const int s = sign(plane_id, v);
            positive |= s > 0;
            negative |= s < 0;
        }
    }
    if (!negative)
        return {{id, -1}};
    if (!positive)
        return {{-1, id}};

    for (int f : leaves)
        split_segments(faces_[f].cycle, plane_id, cells_[id].root);
    std::vector<int> plus_faces, minus_faces;
    for (int f : leaves) {
        const auto parts = split_face(f, plane_id);
        if (parts[0] >= 0)
            plus_faces.push_back(parts[0]);
        if (parts[1] >= 0)
            minus_faces.push_back(parts[1]);
    }

    // The section polygon: chain the segments of the positive faces that lie
    // in the plane. A section has a few vertices: flat lists do.
    struct SectionVertex {
        index_t vertex;
        std::array<index_t, 2> next;
    };
    absl::InlinedVector<SectionVertex, 12> neighbours;
    auto find_vertex = [&](index_t v) {
        return std::find_if(neighbours.begin(), neighbours.end(),
                            [&](const SectionVertex& x) { return x.vertex == v; });
    };
    absl::InlinedVector<Key2, 12> segments;
    for (int f : plus_faces) {
        const Cycle& cycle = faces_[f].cycle;
        const auto n = cycle.size();
        for (std::size_t i = 0; i < n; ++i) {
            const index_t a = cycle[i], b = cycle[(i + 1) % n];
            if (sign(plane_id, a) != 0 || sign(plane_id, b) != 0)
                continue;
            const Key2 segment = key2(a, b);
            if (std::find(segments.begin(), segments.end(), segment) != segments.end())
                continue;
            segments.push_back(segment);
            for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
                auto at = find_vertex(from);
                if (at == neighbours.end()) {
                    neighbours.push_back({from, {{NO_ID, NO_ID}}});
                    at = neighbours.end() - 1;
                }
                (at->next[0] == NO_ID ? at->next[0] : at->next[1]) = to;
            }
        }
    }
    Cycle section;
    if (neighbours.size() < 3 || segments.size() != neighbours.size()) {
        throw QuarzelException(
            "[BackgroundSolidInserter::insert_surface] The section of a cut cell is not "
            "a "
            "polygon.");
    }
    index_t previous = NO_ID, current = neighbours.front().vertex;
    do {
        section.push_back(current);
        const auto& next = find_vertex(current)->next;
        if (next[1] == NO_ID) {
            throw QuarzelException(
                "[BackgroundSolidInserter::insert_surface] The section of a cut cell is "
                "not "
                "closed.");
        }
        const index_t following = next[0] != previous ? next[0] : next[1];
        previous = current;
        current = following;
    } while (current != section.front() && section.size() <= neighbours.size());
    if (section.size() != neighbours.size()) {
        throw QuarzelException(
            "[BackgroundSolidInserter::insert_surface] The section of a cut cell is not "
            "one "
            "polygon.");
    }
    const int section_face = add_face(std::move(section));
    faces_[section_face].plane = plane_id;

    Cell plus, minus;
    plus.root = minus.root = cells_[id].root;
    plus.faces = std::move(plus_faces);
    plus.faces.push_back(section_face);
    minus.faces = std::move(minus_faces);
    minus.faces.push_back(section_face);
    const index_t inner = cells_[id].inner;
    if (inner != NO_ID) {
        const int side = sign(plane_id, inner);
        if (side > 0)
            plus.inner = inner;
        else if (side < 0)
            minus.inner = inner;
        else
            faces_[section_face].inner = inner;
    }
    cells_[id].alive = false;
    ++mesh_.complex.nb_dead_cells;
    const int root = cells_[id].root;
    cells_.push_back(std::move(plus));
    cells_.push_back(std::move(minus));
    const int n = static_cast<int>(cells_.size());
    auto& pieces = pieces_of_root_[root];
    pieces.erase(std::find(pieces.begin(), pieces.end(), id));
    pieces.push_back(n - 2);
    pieces.push_back(n - 1);
    return {{n - 2, n - 1}};
}

bool SurfaceInsertion::prepare_shape(Face& face, bool concurrent) {
    if (face.shaped)
        return true;
    expand(face);
    const Cycle& c = face.cycle;
    const auto n = c.size();
    // Sides: maximal runs of collinear boundary segments between strict
    // corners (fan_apexes then tells where a fan may start).
    CornerFlags corner(n);
    bool undecided = false;
    for (std::size_t i = 0; i < n; ++i) {
        const index_t before = c[(i + n - 1) % n], at = c[i], after = c[(i + 1) % n];
        auto root = root_of_.find(at);
        const bool known_collinear =
            (root != root_of_.end() && on_root(before, root->second) &&
             on_root(after, root->second)) ||
            on_two_planes(before, at, after, concurrent ? &undecided : nullptr);
        if (undecided)
            return false;
        corner[i] =
            n == 3 || (!known_collinear && !collinear_vertices(before, at, after));
    }
    if (std::find(corner.begin(), corner.end(), true) == corner.end()) {
        throw QuarzelException(
            "[BackgroundSolidInserter::insert_surface] A face of a cut cell is flat.");
    }
    face.corner = corner;
    face.fan_apex = fan_apexes(corner);
    index_t nb_spanning = 0;
    for (std::size_t i = 0; i < n && nb_spanning < 3; ++i) {
        if (corner[i])
            face.spanning[nb_spanning++] = c[i];
    }
    face.shaped = true;
    return true;
}

namespace {

// triangulate_convex triangulates a convex polygon whose boundary may hold
// collinear runs, without new points and without flat triangles. `corner`
// flags the strict corners. Fan from a vertex whose runs hold no other
// vertex when there is one; else cut along a chord from a middle vertex to
// a vertex off its side: both parts keep an area, and the chord's ends
// become strict corners of both, so no geometry is needed.
void triangulate_convex(const Cycle& cycle, const CornerFlags& corner,
                        std::vector<std::array<index_t, 3>>& out) {
    const std::size_t n = cycle.size();
    if (n == 3) {
        out.push_back({{cycle[0], cycle[1], cycle[2]}});
        return;
    }
    const CornerFlags apex = fan_apexes(corner);
    for (std::size_t i = 0; i < n; ++i) {
        if (!apex[i])
            continue;
        for (std::size_t j = 1; j + 1 < n; ++j)
            out.push_back({{cycle[i], cycle[(i + j) % n], cycle[(i + j + 1) % n]}});
        return;
    }
    std::size_t m = 0;
    while (corner[m])
        ++m;
    // The run of m spans the positions from its starting corner to the
    // next corner; the chord goes to the first position past that corner.
    std::size_t c = (m + 1) % n;
    while (!corner[c])
        c = (c + 1) % n;
    c = (c + 1) % n;
    Cycle part;
    CornerFlags part_corner;
    for (const auto& [from, to] : {std::pair{m, c}, std::pair{c, m}}) {
        part.clear();
        part_corner.clear();
        for (std::size_t i = from;; i = (i + 1) % n) {
            part.push_back(cycle[i]);
            part_corner.push_back(i == from || i == to || corner[i]);
            if (i == to)
                break;
        }
        triangulate_convex(part, part_corner, out);
    }
}

}  // namespace

void SurfaceInsertion::triangulate_face(Face& face, index_t wanted) {
    if (face.triangulated)
        return;
    prepare_shape(face);
    face.triangles.clear();
    face.apex = NO_ID;
    const Cycle& c = face.cycle;
    const auto n = c.size();
    if (face.inner != NO_ID) {
        for (std::size_t j = 0; j < n; ++j)
            face.triangles.push_back({{face.inner, c[j], c[(j + 1) % n]}});
        face.triangulated = true;
        return;
    }
    std::size_t apex = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (!face.fan_apex[i])
            continue;
        if (wanted != NO_ID ? c[i] == wanted : (apex == n || c[i] < c[apex]))
            apex = i;
    }
    if (apex == n) {
        // Every vertex sees a collinear run: no fan, chords instead.
        triangulate_convex(c, face.corner, face.triangles);
    } else {
        face.apex = c[apex];
        for (std::size_t j = 1; j + 1 < n; ++j) {
            face.triangles.push_back(
                {{face.apex, c[(apex + j) % n], c[(apex + j + 1) % n]}});
        }
    }
    face.triangulated = true;
}

std::size_t SurfaceInsertion::count_apexes(const Cell& cell) {
    const FaceList leaves = leaf_faces(cell);
    // (vertex, does not fit): sorted, a vertex's first entry says whether
    // any of its faces refuses it.
    absl::InlinedVector<std::pair<index_t, bool>, 48> refusals;
    for (int f : leaves) {
        Face& face = faces_[f];
        prepare_shape(face);
        for (std::size_t i = 0; i < face.cycle.size(); ++i)
            refusals.emplace_back(face.cycle[i], !fans_from(face, i, false));
    }
    std::sort(refusals.begin(), refusals.end(),
              [](const auto& x, const auto& y) { return x > y; });
    std::size_t count = 0;
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        if (i == 0 || refusals[i].first != refusals[i - 1].first)
            count += !refusals[i].second;
    }
    return count;
}

index_t SurfaceInsertion::choose_apex(const Cell& cell) {
    const FaceList leaves = leaf_faces(cell);
    absl::InlinedVector<index_t, 32> vertices;
    for (int f : leaves) {
        prepare_shape(faces_[f]);
        vertices.insert(vertices.end(), faces_[f].cycle.begin(), faces_[f].cycle.end());
    }
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());

    // The cell is coned from one of its vertices v over the triangles of the
    // faces not holding v; the faces holding v must then be fans from v. A
    // face triangulated already keeps its triangles, and a face that the
    // cell on its other side will fan from its apex is reserved to it, so
    // each cell takes, among the vertices compatible with both, the one
    // giving the fewest tetrahedra.
    absl::InlinedVector<std::pair<std::size_t, index_t>, 16> candidates;
    for (index_t v : vertices) {
        bool valid = true;
        std::size_t nb_tets = 0;
        for (int f : leaves) {
            const Face& face = faces_[f];
            const auto at = std::find(face.cycle.begin(), face.cycle.end(), v);
            if (at != face.cycle.end()) {
                valid = fans_from(face, static_cast<std::size_t>(at - face.cycle.begin()),
                                  true);
            } else if (face.triangulated) {
                nb_tets += face.triangles.size();
            } else {
                nb_tets += face.cycle.size() - 2;
            }
            if (!valid)
                break;
        }
        if (valid)
            candidates.emplace_back(nb_tets, v);
    }
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [nb_tets, v] : candidates) {
        // v must not lie in the plane of a face it is not on (a face split
        // in two coplanar leaves, for instance).
        bool valid = true;
        for (int f : leaves) {
            const Face& face = faces_[f];
            if (std::find(face.cycle.begin(), face.cycle.end(), v) != face.cycle.end())
                continue;
            const auto& t = face.spanning;
            const bool coplanar =
                face.plane >= 0 ? sign(face.plane, v) == 0
                                : orientation_of(t[0], t[1], t[2], v) == CGAL::COPLANAR;
            if (coplanar) {
                valid = false;
                break;
            }
        }
        if (!valid)
            continue;
        for (int f : leaves) {
            Face& face = faces_[f];
            if (!face.triangulated && face.cycle.size() > 3 &&
                std::find(face.cycle.begin(), face.cycle.end(), v) != face.cycle.end()) {
                face.reserved = v;
            }
        }
        return v;
    }
    return NO_ID;
}

void SurfaceInsertion::tetrahedralize(int id, index_t apex,
                                      HugePageVector<std::array<index_t, 4>>& out) {
    const FaceList leaves = leaf_faces(cells_[id]);
    if (cells_[id].inner != NO_ID)
        apex = NO_ID;
    const auto& p = mesh_.exact;
    for (int f : leaves) {
        Face& face = faces_[f];
        const bool on_face =
            apex != NO_ID &&
            std::find(face.cycle.begin(), face.cycle.end(), apex) != face.cycle.end();
        triangulate_face(face, on_face                  ? apex
                               : face.reserved != NO_ID ? face.reserved
                                                        : NO_ID);
    }
    if (apex == NO_ID && cells_[id].inner != NO_ID) {
        apex = cells_[id].inner;
    } else if (apex == NO_ID) {
        // No vertex sees the cell conformingly: cone from the centroid of four
        // affinely independent vertices, strictly inside the convex cell.
        const auto& t = faces_[leaves.front()].spanning;
        index_t fourth = NO_ID;
        for (int f : leaves) {
            for (index_t v : faces_[f].cycle) {
                if (fourth == NO_ID &&
                    orientation_of(t[0], t[1], t[2], v) != CGAL::COPLANAR) {
                    fourth = v;
                }
            }
        }
        apex = mesh_.add_vertex(CGAL::centroid(p[t[0]], p[t[1]], p[t[2]], p[fourth]));
        cells_[id].inner = apex;
    }
    // A face's triangles all wind as its cycle and the apex lies off the
    // faces it is not on, so one orientation per face serves all of them.
    for (int f : leaves) {
        const Face& face = faces_[f];
        CGAL::Orientation orientation = CGAL::COPLANAR;
        for (const auto& t : face.triangles) {
            if (t[0] == apex || t[1] == apex || t[2] == apex)
                continue;
            if (orientation == CGAL::COPLANAR)
                orientation = orientation_of(apex, t[0], t[1], t[2]);
            if (orientation == CGAL::POSITIVE) {
                out.push_back({{apex, t[0], t[1], t[2]}});
            } else if (orientation == CGAL::NEGATIVE) {
                out.push_back({{apex, t[0], t[2], t[1]}});
            }
        }
    }
}

std::vector<index_t> SurfaceInsertion::tets_around_edge(index_t start, index_t a,
                                                        index_t b) const {
    std::vector<index_t> result{start};
    const auto& tet = mesh_.tets[start];
    absl::InlinedVector<local_index_t, 2> others;
    for (local_index_t k = 0; k < 4; ++k) {
        if (tet[k] != a && tet[k] != b)
            others.push_back(k);
    }
    for (local_index_t first : others) {
        index_t current = start;
        local_index_t through = first;
        while (true) {
            const index_t next = mesh_.adjacency[current][through];
            if (next == NO_ID || next == start)
                break;
            result.push_back(next);
            // The facet crossed has a, b and a third vertex s; the next facet
            // around the edge in `next` is the one opposite s.
            const Key3 crossed = facet_key(mesh_.tets[current], through);
            index_t s = NO_ID;
            for (index_t v : crossed) {
                if (v != a && v != b)
                    s = v;
            }
            const auto& next_tet = mesh_.tets[next];
            local_index_t k = 0;
            while (next_tet[k] != s)
                ++k;
            current = next;
            through = k;
        }
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// dominant_axis: the coordinate axis closest to the normal of the triangle
// a b c, never parallel to its plane.
local_index_t dominant_axis(const std::array<Point<3>, 3>& corners,
                            const std::array<const ExactPoint*, 3>& a) {
    const Vector<3> normal =
        cross(Vector<3>{corners[0], corners[1]}, Vector<3>{corners[0], corners[2]});
    local_index_t axis = 0;
    for (local_index_t k = 1; k < 3; ++k) {
        if (std::abs(normal.value(k)) > std::abs(normal.value(axis)))
            axis = k;
    }
    auto parallel = [&](local_index_t k) {
        return CGAL::orientation(*a[0], *a[1], *a[2],
                                 *a[0] + Kernel::Vector_3(k == 0, k == 1, k == 2)) ==
               CGAL::COPLANAR;
    };
    if (parallel(axis)) {
        // Rounding chose an axis parallel to the plane: take another one.
        for (local_index_t k = 0; k < 3; ++k) {
            if (!parallel(k))
                axis = k;
        }
    }
    return axis;
}

void SurfaceInsertion::insert_surface(
    const uuid& mesh_id, absl::Span<const Point<3>> points,
    absl::Span<const std::array<index_t, 3>> triangles) {
    surface_points_.clear();
    surface_points_.reserve(points.size());
    for (const auto& point : points)
        surface_points_.emplace_back(point.value(0), point.value(1), point.value(2));
    surface_triangles_.assign(triangles.begin(), triangles.end());
    const auto& ep = surface_points_;
    const index_t nb = static_cast<index_t>(triangles.size());
    triangle_plane_.assign(nb, -1);
    walls_.assign(nb, {});
    absl::flat_hash_map<Key2, absl::InlinedVector<index_t, 2>> edge_triangles;
    for (index_t t = 0; t < nb; ++t) {
        const auto& v = triangles[t];
        if (CGAL::collinear(ep[v[0]], ep[v[1]], ep[v[2]]))
            continue;
        triangle_plane_[t] = add_plane(Kernel::Plane_3(ep[v[0]], ep[v[1]], ep[v[2]]));
        for (int i = 0; i < 3; ++i)
            edge_triangles[key2(v[i], v[(i + 1) % 3])].push_back(t);
    }
    // Walls: only their trace in the triangle's plane matters (they split
    // faces lying in that plane, see process_piece), and any plane through
    // the edge transversal to the triangle has the edge's line as trace. A
    // plane through the edge and a coordinate axis has small exact
    // coefficients; one is shared by all the triangles of an edge when one
    // axis is transversal to all of them, so its signs are computed once.
    auto parallel = [&](index_t t, local_index_t k) {
        const auto& v = triangles[t];
        return CGAL::orientation(ep[v[0]], ep[v[1]], ep[v[2]],
                                 ep[v[0]] + Kernel::Vector_3(k == 0, k == 1, k == 2)) ==
               CGAL::COPLANAR;
    };
    absl::flat_hash_map<std::pair<Key2, local_index_t>, int> axis_walls;
    auto wall_plane = [&](const Key2& key, local_index_t axis) {
        auto found = axis_walls.find({key, axis});
        if (found == axis_walls.end()) {
            const Kernel::Vector_3 direction(axis == 0, axis == 1, axis == 2);
            found = axis_walls
                        .emplace(std::pair{key, axis},
                                 add_plane(Kernel::Plane_3(ep[key[0]], ep[key[1]],
                                                           ep[key[0]] + direction)))
                        .first;
        }
        return found->second;
    };
    std::vector<local_index_t> own_axis(nb, 3);
    for (index_t t = 0; t < nb; ++t) {
        if (triangle_plane_[t] < 0)
            continue;
        const auto& v = triangles[t];
        own_axis[t] = dominant_axis({{points[v[0]], points[v[1]], points[v[2]]}},
                                    {{&ep[v[0]], &ep[v[1]], &ep[v[2]]}});
    }
    absl::flat_hash_map<Key2, local_index_t> edge_axis;
    for (const auto& [key, around] : edge_triangles) {
        local_index_t chosen = 3;
        for (local_index_t k : {own_axis[around[0]], local_index_t{0}, local_index_t{1},
                                local_index_t{2}}) {
            bool transversal = true;
            for (index_t t : around)
                transversal = transversal && (k == own_axis[t] || !parallel(t, k));
            if (transversal) {
                chosen = k;
                break;
            }
        }
        edge_axis.emplace(key, chosen);
    }
    for (index_t t = 0; t < nb; ++t) {
        if (triangle_plane_[t] < 0)
            continue;
        const auto& v = triangles[t];
        for (int i = 0; i < 3; ++i) {
            const Key2 key = key2(v[i], v[(i + 1) % 3]);
            local_index_t axis = edge_axis.at(key);
            if (axis == 3)
                axis = own_axis[t];
            const int plane = wall_plane(key, axis);
            walls_[t][i] = Wall{
                plane, sign_of(planes_[plane].plane.oriented_side(ep[v[(i + 2) % 3]]))};
        }
    }
    // Lines: each surface edge, held by the planes of its triangles and by
    // their walls along it.
    absl::flat_hash_map<Key2, int> line_of_edge;
    auto hold = [&](int plane, int line) {
        auto& lines = lines_of_plane_[plane];
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
            lines.push_back(line);
            planes_of_line_[line].push_back(plane);
        }
    };
    for (index_t t = 0; t < nb; ++t) {
        if (triangle_plane_[t] < 0)
            continue;
        const auto& v = triangles[t];
        for (int i = 0; i < 3; ++i) {
            auto [found, inserted] = line_of_edge.try_emplace(
                key2(v[i], v[(i + 1) % 3]), static_cast<int>(planes_of_line_.size()));
            if (inserted)
                planes_of_line_.emplace_back();
            hold(triangle_plane_[t], found->second);
            hold(walls_[t][i].plane, found->second);
        }
    }
    std::vector<std::optional<ApproxKernel::Triangle_3>> searched(nb);
    for (index_t t = 0; t < nb; ++t) {
        if (triangle_plane_[t] >= 0) {
            const auto& v = triangles[t];
            searched[t].emplace(CGAL::approx(ep[v[0]]), CGAL::approx(ep[v[1]]),
                                CGAL::approx(ep[v[2]]));
        }
    }
    CandidateSearch search(mesh_.grid, mesh_.tets, mesh_.dead, mesh_.rounded, mesh_.exact,
                           std::move(searched));
    Progress progress{"Inserting a surface into the background solid"};
    for (index_t t = 0; t < nb; ++t) {
        if (triangle_plane_[t] >= 0)
            insert_triangle(t, MeshPolygon{mesh_id, t}, search.candidates(t));
        progress.update(double(t + 1) / nb);
    }
}

std::array<bool, 3> SurfaceInsertion::plane_signs(const FaceList& leaves, int plane_id) {
    std::array<bool, 3> found{{false, false, false}};
    for (int f : leaves) {
        for (index_t v : faces_[f].cycle)
            found[sign(plane_id, v) + 1] = true;
    }
    return found;
}

SurfaceInsertion::SectionSigns SurfaceInsertion::section_signs(const FaceList& leaves,
                                                               int cut,
                                                               const Wall& wall) {
    SectionSigns result;
    for (int f : leaves) {
        const Cycle& c = faces_[f].cycle;
        const auto n = c.size();
        for (std::size_t i = 0; i < n && !(result.negative && result.positive); ++i) {
            const index_t a = c[i], b = c[(i + 1) % n];
            const int sa = sign(cut, a), sb = sign(cut, b);
            int s;
            if (sa == 0) {
                s = sign(wall, a);
            } else if (sa * sb < 0) {
                s = crossing_sign(a, b, cut, wall);
            } else {
                continue;
            }
            result.negative |= s < 0;
            result.positive |= s > 0;
        }
    }
    return result;
}

std::array<bool, 3> SurfaceInsertion::needed_walls(const FaceList& leaves, index_t t,
                                                   const std::array<bool, 3>& crossing) {
    const int cut = triangle_plane_[t];
    const auto& walls = walls_[t];
    // Section points: vertices of the cell on P, and crossings of its edges
    // with P (segment a b), with the sign of each wall there and an interval
    // of its value.
    struct SectionPoint {
        index_t a{NO_ID};
        index_t b{NO_ID};
        std::array<Interval, 3> approx;
        std::array<int, 3> sign;
    };
    absl::InlinedVector<SectionPoint, 12> points;
    // find_point: the index of the section point at vertex a (b == NO_ID)
    // or on segment a b, -1 when not met yet. A section has a few points.
    auto find_point = [&](index_t a, index_t b) {
        const Key2 key = key2(a, b);
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (key2(points[i].a, points[i].b) == key)
                return static_cast<int>(i);
        }
        return -1;
    };
    auto wall_value = [&](int k, index_t v) {
        const ExactNumber x = exact_plane_value(walls[k].plane, v);
        return walls[k].orientation > 0 ? x : ExactNumber(-x);
    };
    auto wall_approx = [&](int k, index_t v) {
        const Interval x = approx_value(walls[k].plane, v);
        return walls[k].orientation > 0 ? x : -x;
    };
    auto exact_value = [&](const SectionPoint& point, int k) {
        if (point.b == NO_ID)
            return wall_value(k, point.a);
        const ExactNumber pa = exact_plane_value(cut, point.a);
        const ExactNumber pb = exact_plane_value(cut, point.b);
        return ExactNumber((pa * wall_value(k, point.b) - wall_value(k, point.a) * pb) /
                           (pa - pb));
    };
    auto at_vertex = [&](index_t v) {
        int found = find_point(v, NO_ID);
        if (found < 0) {
            found = static_cast<int>(points.size());
            SectionPoint point;
            point.a = v;
            for (int k = 0; k < 3; ++k)
                point.sign[k] = sign(walls[k], v);
            CGAL::Protect_FPU_rounding<true> guard;
            for (int k = 0; k < 3; ++k)
                point.approx[k] = wall_approx(k, v);
            points.push_back(point);
        }
        return found;
    };
    auto on_edge = [&](index_t a, index_t b) {
        int found = find_point(a, b);
        if (found < 0) {
            found = static_cast<int>(points.size());
            SectionPoint point;
            point.a = a;
            point.b = b;
            for (int k = 0; k < 3; ++k)
                point.sign[k] = crossing_sign(a, b, cut, walls[k]);
            CGAL::Protect_FPU_rounding<true> guard;
            const Interval pa = approx_value(cut, a), pb = approx_value(cut, b);
            for (int k = 0; k < 3; ++k) {
                point.approx[k] =
                    (pa * wall_approx(k, b) - wall_approx(k, a) * pb) / (pa - pb);
            }
            points.push_back(point);
        }
        return found;
    };
    absl::InlinedVector<std::array<int, 2>, 24> segments;
    for (int f : leaves) {
        const Cycle& c = faces_[f].cycle;
        const auto n = c.size();
        absl::InlinedVector<int, 4> on_plane;
        bool in_plane = true;
        for (std::size_t i = 0; i < n; ++i) {
            const index_t a = c[i], b = c[(i + 1) % n];
            const int sa = sign(cut, a), sb = sign(cut, b);
            in_plane = in_plane && sa == 0;
            if (sa == 0)
                on_plane.push_back(at_vertex(a));
            else if (sa * sb < 0)
                on_plane.push_back(on_edge(a, b));
        }
        if (in_plane) {
            for (std::size_t i = 0; i < n; ++i)
                segments.push_back({{on_plane[i], on_plane[(i + 1) % n]}});
            continue;
        }
        for (std::size_t k = 1; k < on_plane.size(); ++k)
            segments.push_back({{on_plane[0], on_plane[k]}});
    }
    std::array<bool, 3> needed{{false, false, false}};
    for (int i = 0; i < 3; ++i) {
        if (!crossing[i])
            continue;
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        bool reaches_j = false, reaches_k = false;
        auto chord_point = [&](int sj, int sk) {
            reaches_j |= sj > 0;
            reaches_k |= sk > 0;
        };
        for (const auto& [x, y] : segments) {
            const auto& px = points[x];
            const auto& py = points[y];
            if (px.sign[i] == 0)
                chord_point(px.sign[j], px.sign[k]);
            if (py.sign[i] == 0)
                chord_point(py.sign[j], py.sign[k]);
            if (px.sign[i] * py.sign[i] < 0) {
                // z on x y where wall i vanishes: wall m at z is
                // (wi(x) wm(y) - wm(x) wi(y)) / (wi(x) - wi(y)).
                const int denominator = px.sign[i];
                auto at_z = [&](int m) {
                    {
                        CGAL::Protect_FPU_rounding<true> guard;
                        const auto result = CGAL::sign(px.approx[i] * py.approx[m] -
                                                       px.approx[m] * py.approx[i]);
                        if (CGAL::is_certain(result))
                            return static_cast<int>(CGAL::get_certain(result)) *
                                   denominator;
                    }
                    return static_cast<int>(CGAL::sign(
                               ExactNumber(exact_value(px, i) * exact_value(py, m) -
                                           exact_value(px, m) * exact_value(py, i)))) *
                           denominator;
                };
                chord_point(at_z(j), at_z(k));
            }
            if (reaches_j && reaches_k)
                break;
        }
        needed[i] = reaches_j && reaches_k;
    }
    return needed;
}

// process_piece cuts one cell so that its part inside the triangle becomes
// a union of faces. The section S of the cell by the triangle's plane P is
// what matters: when S lies on the closed outer side of an edge's wall, the
// cell meets the triangle in no area and is left alone; a wall is only cut
// when the edge itself reaches the interior of S, not just its line (see
// needed_walls); P is only cut when it crosses the cell.
void SurfaceInsertion::process_piece(int cell, index_t t, std::vector<int>& touched) {
    const int cut = triangle_plane_[t];
    const FaceList leaves = leaf_faces(cells_[cell]);
    for (int f : leaves)
        expand(faces_[f]);
    auto signs = plane_signs(leaves, cut);
    bool crossed = signs[0] && signs[2];
    if (!crossed) {
        if (!signs[1])
            return;
        // Without crossing, S is the cell's face in P, if it has one.
        bool has_face = false;
        for (int f : leaves) {
            bool in_plane = true;
            for (index_t v : faces_[f].cycle)
                in_plane = in_plane && sign(cut, v) == 0;
            has_face |= in_plane;
        }
        if (!has_face)
            return;
    }
    std::array<bool, 3> crossing{{false, false, false}};
    bool any_crossing = false;
    for (int i = 0; i < 3; ++i) {
        const SectionSigns section = section_signs(leaves, cut, walls_[t][i]);
        if (!section.positive)
            return;
        crossing[i] = section.negative;
        any_crossing |= crossing[i];
    }
    std::array<bool, 3> needed{{false, false, false}};
    if (crossing[0] + crossing[1] + crossing[2] == 1) {
        // A single wall line crossing S bounds S's part inside the triangle.
        needed = crossing;
    } else if (any_crossing) {
        needed = needed_walls(leaves, t, crossing);
        if (!needed[0] && !needed[1] && !needed[2])
            return;
    }
    if (crossed) {
        for (int i = 0; i < 3; ++i) {
            if (!needed[i])
                continue;
            // P is only cut inside the prism over the triangle: a wall whose
            // edge reaches S's interior cuts the cell first, and the part on
            // the triangle's side is examined again. A neighbour nearly
            // coplanar with the triangle then finds no area of its own on
            // that part, instead of cutting a slab off it.
            const Wall& wall = walls_[t][i];
            const auto halves = split_cell(cell, wall.plane, &leaves);
            process_piece(wall.orientation > 0 ? halves[0] : halves[1], t, touched);
            return;
        }
    }
    // The cell is cut by P as a whole (its two parts stay convex); the walls
    // only split the faces lying in P, so that the part inside the triangle
    // becomes a face of its own without cutting the cell any further.
    absl::InlinedVector<int, 8> in_plane;
    if (crossed) {
        const auto halves = split_cell(cell, cut, &leaves);
        touched.push_back(halves[0]);
        touched.push_back(halves[1]);
        in_plane.push_back(cells_[halves[0]].faces.back());
    } else {
        touched.push_back(cell);
        for (int f : leaves) {
            bool all_zero = true;
            for (index_t v : faces_[f].cycle)
                all_zero = all_zero && sign(cut, v) == 0;
            if (all_zero)
                in_plane.push_back(f);
        }
    }
    const int root = cells_[cell].root;
    for (int i = 0; i < 3; ++i) {
        if (!needed[i])
            continue;
        const Wall& wall = walls_[t][i];
        absl::InlinedVector<int, 8> inside;
        for (int f : in_plane) {
            expand(faces_[f]);
            split_segments(faces_[f].cycle, wall.plane, root);
            auto parts = split_face(f, wall.plane);
            if (wall.orientation < 0)
                std::swap(parts[0], parts[1]);
            if (parts[0] >= 0)
                inside.push_back(parts[0]);
        }
        in_plane = std::move(inside);
    }
}

void SurfaceInsertion::insert_triangle(index_t t, const MeshPolygon& tag,
                                       absl::Span<const index_t> candidates) {
    // The cells holding a candidate; a cell already taken needs no other.
    absl::InlinedVector<int, 16> met;
    for (index_t c : candidates) {
        const int known = mesh_.cell_of_tet[c];
        if (known >= 0 && std::find(met.begin(), met.end(), known) != met.end())
            continue;
        met.push_back(root_of_tet(c));
    }
    auto& touched = touched_;
    touched.clear();
    for (int root : met) {
        // A copy: cutting a piece changes the root's list.
        const auto& list = pieces_of_root_.at(root);
        const absl::InlinedVector<int, 16> pieces(list.begin(), list.end());
        for (int cell : pieces)
            process_piece(cell, t, touched);
    }

    // Tags: faces of the touched cells lying in P inside the closed prism
    // over the triangle. A face inside the triangle bounds a touched cell.
    const int cut = triangle_plane_[t];
    auto& checked = checked_faces_;
    checked.clear();
    for (int cell : touched) {
        if (cells_[cell].alive) {
            for (int f : leaf_faces(cells_[cell]))
                checked.push_back(f);
        }
    }
    std::sort(checked.begin(), checked.end());
    checked.erase(std::unique(checked.begin(), checked.end()), checked.end());
    for (int f : checked) {
        Face& face = faces_[f];
        expand(face);
        bool inside = true;
        for (index_t w : face.cycle) {
            if (sign(cut, w) != 0 || sign(walls_[t][0], w) < 0 ||
                sign(walls_[t][1], w) < 0 || sign(walls_[t][2], w) < 0) {
                inside = false;
                break;
            }
        }
        if (inside &&
            std::find(face.tags.begin(), face.tags.end(), tag) == face.tags.end()) {
            face.tags.push_back(tag);
            if (!face.tags_changed)
                retagged_.push_back(f);
            face.tags_changed = true;
        }
    }
}

void SurfaceInsertion::finish() {
    // The tetrahedra of each cell, for the cells of the complex so far.
    const std::size_t nb_indexed = cells_.size();
    HugePageVector<index_t> first(nb_indexed + 1, 0);
    for (int cell : mesh_.cell_of_tet) {
        if (cell >= 0)
            ++first[static_cast<std::size_t>(cell) + 1];
    }
    std::partial_sum(first.begin(), first.end(), first.begin());
    HugePageVector<index_t> cell_tets(first.back());
    {
        HugePageVector<index_t> next(first.begin(), first.end() - 1);
        for (index_t t = 0; t < mesh_.cell_of_tet.size(); ++t) {
            const int cell = mesh_.cell_of_tet[t];
            if (cell >= 0)
                cell_tets[next[static_cast<std::size_t>(cell)]++] = t;
        }
    }
    // A cell made here from a tetrahedron has only that one.
    std::unordered_map<int, index_t> single;  // stable references
    auto tets_of = [&](int cell) -> absl::Span<const index_t> {
        if (static_cast<std::size_t>(cell) < nb_indexed)
            return absl::MakeConstSpan(cell_tets.data() + first[cell],
                                       first[cell + 1] - first[cell]);
        return absl::MakeConstSpan(&single.at(cell), 1);
    };
    auto take_tet = [&](index_t t) {
        const std::size_t before = cells_.size();
        const int root = root_of_tet(t);
        if (cells_.size() != before)
            single.emplace(root, t);
    };

    // Cells met that share a split segment with other cells: those join, since
    // their faces holding the segment grow.
    for (const auto& [key, root] : old_segment_splits_) {
        for (index_t t : tets_of(root)) {
            const auto& tet = mesh_.tets[t];
            if (std::count(tet.begin(), tet.end(), key[0]) == 0 ||
                std::count(tet.begin(), tet.end(), key[1]) == 0) {
                continue;
            }
            for (index_t around : tets_around_edge(t, key[0], key[1]))
                take_tet(around);
            break;
        }
    }
    // Faces that changed (split, or grown by split segments) lose their
    // triangles: the tetrahedra on both sides of these are rebuilt, so the
    // cell across such a facet joins too.
    absl::flat_hash_set<Key3> stale;
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        const int root = roots_[i];
        FaceList walk(cells_[root].faces.begin(), cells_[root].faces.end());
        while (!walk.empty()) {
            Face& face = faces_[walk.back()];
            walk.pop_back();
            if (face.children[0] < 0) {
                expand(face);
            } else {
                walk.push_back(face.children[0]);
                walk.push_back(face.children[1]);
            }
            if ((face.children[0] >= 0 || !face.triangulated) &&
                !face.triangles.empty()) {
                for (const auto& triangle : face.triangles)
                    stale.insert(key3(triangle));
                face.triangles.clear();
            }
        }
        for (index_t t : tets_of(root)) {
            for (local_index_t f = 0; f < 4; ++f) {
                const index_t other = mesh_.adjacency[t][f];
                if (other != NO_ID && stale.contains(facet_key(mesh_.tets[t], f)))
                    take_tet(other);
            }
        }
    }

    // The roots to rebuild: cut, or with a face that changed.
    std::vector<int> rebuilt;
    HugePageHashSet<index_t> region;
    for (int root : roots_) {
        bool touched = !cells_[root].alive;
        for (int f : leaf_faces(cells_[root])) {
            expand(faces_[f]);
            touched |= !faces_[f].triangulated;
        }
        if (!touched)
            continue;
        rebuilt.push_back(root);
        for (index_t t : tets_of(root))
            region.insert(t);
    }
    for (const Key3& key : stale) {
        mesh_.tags.erase(key);
        face_of_key_.erase(key);
    }
    // Tags of faces kept whole change in place.
    for (int f : retagged_) {
        Face& face = faces_[f];
        face.tags_changed = false;
        if (face.children[0] >= 0 || !face.triangulated)
            continue;
        for (const auto& triangle : face.triangles)
            mesh_.tags[key3(triangle)] = face.tags;
    }

    // Rebuild: tetrahedralise every live piece of the rebuilt roots.
    HugePageVector<std::array<index_t, 4>> new_tets;
    HugePageVector<index_t> new_origins;
    HugePageVector<int> new_cells;
    // Apexes are chosen most constrained cells first: a cell with few
    // possible apexes takes one before its neighbours' reservations can
    // take it away. Cells with an inner vertex cone from it.
    std::vector<int> pieces;
    for (int root : rebuilt) {
        for (int piece : pieces_of_root_.at(root))
            pieces.push_back(piece);
    }
    // The faces' shapes and the apex counts, which read the complex and
    // write to one face or count each, on two threads; a face whose shape
    // needs a new entry of a shared table is shaped afterwards.
    std::vector<int> unshaped;
    for (int piece : pieces) {
        for (int f : leaf_faces(cells_[piece])) {
            if (!faces_[f].shaped)
                unshaped.push_back(f);
        }
    }
    std::sort(unshaped.begin(), unshaped.end());
    unshaped.erase(std::unique(unshaped.begin(), unshaped.end()), unshaped.end());
    std::vector<char> shaped(unshaped.size(), 0);
    in_two_threads(unshaped.size(), [&](std::size_t i) {
        shaped[i] = prepare_shape(faces_[unshaped[i]], true);
    });
    for (std::size_t i = 0; i < unshaped.size(); ++i) {
        if (!shaped[i])
            prepare_shape(faces_[unshaped[i]]);
    }
    std::vector<std::size_t> counts(pieces.size(), 0);
    in_two_threads(pieces.size(), [&](std::size_t i) {
        if (cells_[pieces[i]].inner == NO_ID)
            counts[i] = count_apexes(cells_[pieces[i]]);
    });
    std::vector<std::pair<std::size_t, std::size_t>> order;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (cells_[pieces[i]].inner == NO_ID)
            order.emplace_back(counts[i], i);
    }
    std::stable_sort(order.begin(), order.end());
    std::vector<index_t> apexes(pieces.size(), NO_ID);
    for (const auto& [count, i] : order)
        apexes[i] = choose_apex(cells_[pieces[i]]);
    std::size_t next_piece = 0;
    for (int root : rebuilt) {
        const index_t origin = tets_of(root).front();
        for (int piece : pieces_of_root_.at(root)) {
            tetrahedralize(piece, apexes[next_piece++], new_tets);
            new_origins.resize(new_tets.size(), origin);
            new_cells.resize(new_tets.size(), piece);
        }
    }
    for (int root : rebuilt) {
        for (int piece : pieces_of_root_.at(root)) {
            for (int f : leaf_faces(cells_[piece])) {
                Face& face = faces_[f];
                face.reserved = NO_ID;
                for (const auto& triangle : face.triangles) {
                    if (face.tags.empty())
                        break;
                    mesh_.tags[key3(triangle)] = face.tags;
                }
            }
        }
    }
    if (!region.empty())
        mesh_.replace_tetrahedra(region, new_tets, new_origins, new_cells);
    compact_complex();
}

void SurfaceInsertion::compact_complex() {
    CellComplex& complex = mesh_.complex;
    // Cells made or cut here keep leaf faces only; dead cells free theirs.
    for (int root : roots_) {
        for (int piece : pieces_of_root_.at(root)) {
            if (cells_[piece].alive) {
                const FaceList leaves = leaf_faces(cells_[piece]);
                cells_[piece].faces.assign(leaves.begin(), leaves.end());
            }
        }
    }
    for (auto& cell : cells_) {
        if (!cell.alive && !cell.faces.empty())
            std::vector<int>().swap(cell.faces);
    }
    for (auto& plane : planes_) {
        if (!plane.cache.empty())
            absl::flat_hash_map<index_t, signed char>().swap(plane.cache);
    }
    if (2 * complex.nb_dead_faces < faces_.size() &&
        2 * complex.nb_dead_cells < cells_.size()) {
        return;
    }

    // Renumbering: live cells with their leaf faces only.
    std::vector<int> new_cell(cells_.size(), -1);
    std::vector<int> new_face(faces_.size(), -1);
    decltype(CellComplex::cells) cells;
    decltype(CellComplex::faces) faces;
    cells.reserve(cells_.size() - complex.nb_dead_cells);
    faces.reserve(faces_.size() - complex.nb_dead_faces);
    for (std::size_t c = 0; c < cells_.size(); ++c) {
        if (!cells_[c].alive)
            continue;
        Cell cell;
        cell.inner = cells_[c].inner;
        const FaceList leaves = leaf_faces(cells_[c]);
        cell.faces.assign(leaves.begin(), leaves.end());
        for (int& f : cell.faces) {
            if (new_face[f] < 0) {
                new_face[f] = static_cast<int>(faces.size());
                faces.push_back(std::move(faces_[f]));
            }
            f = new_face[f];
        }
        new_cell[c] = static_cast<int>(cells.size());
        cells.push_back(std::move(cell));
    }
    for (auto& cell : mesh_.cell_of_tet) {
        if (cell >= 0)
            cell = new_cell[cell];
    }
    absl::erase_if(face_of_key_, [&](auto& entry) {
        entry.second = new_face[entry.second];
        return entry.second < 0;
    });
    faces_ = std::move(faces);
    cells_ = std::move(cells);
    complex.nb_dead_faces = 0;
    complex.nb_dead_cells = 0;
}

}  // namespace

ExactTetrahedra::ExactTetrahedra() : impl_(std::make_unique<Impl>()) {}
ExactTetrahedra::~ExactTetrahedra() = default;
ExactTetrahedra::ExactTetrahedra(ExactTetrahedra&&) noexcept = default;
ExactTetrahedra& ExactTetrahedra::operator=(ExactTetrahedra&&) noexcept = default;

std::unique_ptr<ExactTetrahedra> ExactTetrahedra::clone() const {
    auto copy = std::make_unique<ExactTetrahedra>();
    *copy->impl_ = *impl_;
    return copy;
}

void ExactTetrahedra::initialize(absl::Span<const Point<3>> points,
                                 absl::Span<const std::array<index_t, 4>> tetrahedra) {
    auto fresh = std::make_unique<Impl>();
    for (index_t v = 0; v < points.size(); ++v) {
        const Point<3>& point = points[v];
        check_finite(point, v, "ExactTetrahedra::initialize");
        fresh->exact.emplace_back(point.value(0), point.value(1), point.value(2));
        fresh->homogeneous.push_back(HomogeneousPoint::from_rationals(
            mpq_class(point.value(0)), mpq_class(point.value(1)),
            mpq_class(point.value(2))));
        fresh->rounded.push_back(point);
    }
    for (auto tet : tetrahedra) {
        for (index_t v : tet) {
            if (v >= points.size()) {
                throw QuarzelException(
                    "[ExactTetrahedra::initialize] A tetrahedron refers to ", "vertex ",
                    v, " which does not exist.");
            }
        }
        const auto& p = fresh->exact;
        const auto orientation =
            CGAL::orientation(p[tet[0]], p[tet[1]], p[tet[2]], p[tet[3]]);
        if (orientation == CGAL::COPLANAR) {
            throw QuarzelException("[ExactTetrahedra::initialize] Tetrahedron ",
                                   fresh->tets.size(), " is flat.");
        }
        if (orientation == CGAL::NEGATIVE)
            std::swap(tet[2], tet[3]);
        fresh->tets.push_back(tet);
    }
    fresh->compute_adjacency();
    fresh->initial_volume =
        border_volume(fresh->exact, fresh->tets, fresh->adjacency, nullptr);
    for (index_t t = 0; t < fresh->tets.size(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            if (fresh->adjacency[t][f] != NO_ID)
                continue;
            const auto& local = Tetrahedron::facet_vertices[f];
            fresh->initial_border.emplace_back(fresh->exact[fresh->tets[t][local[0]]],
                                               fresh->exact[fresh->tets[t][local[1]]],
                                               fresh->exact[fresh->tets[t][local[2]]]);
        }
    }
    fresh->blocks.assign(fresh->tets.size(), {});
    fresh->dead.assign(fresh->tets.size(), 0);
    fresh->cell_of_tet.assign(fresh->tets.size(), -1);
    fresh->grid.build(fresh->rounded, fresh->tets);
    fresh->repair.repair(absl::MakeSpan(fresh->rounded), fresh->tets, 0, 0,
                         [](index_t, local_index_t) { return true; });
    impl_ = std::move(fresh);
}

index_t ExactTetrahedra::nb_vertices() const {
    return static_cast<index_t>(impl_->exact.size());
}
const Point<3>& ExactTetrahedra::point(index_t vertex) const {
    return impl_->rounded.at(vertex);
}
index_t ExactTetrahedra::nb_tetrahedra() const {
    return static_cast<index_t>(impl_->tets.size());
}
const std::array<index_t, 4>& ExactTetrahedra::tetrahedron(index_t tetrahedron) const {
    return impl_->tets.at(tetrahedron);
}
index_t ExactTetrahedra::adjacent(index_t tetrahedron, local_index_t facet) const {
    return impl_->adjacency.at(tetrahedron).at(facet);
}
absl::Span<const std::array<index_t, 4>> ExactTetrahedra::tetrahedra() const {
    return impl_->tets;
}
absl::Span<const std::array<index_t, 4>> ExactTetrahedra::adjacencies() const {
    return impl_->adjacency;
}
const FacetTags* ExactTetrahedra::facet_tags(std::array<index_t, 3> vertices) const {
    auto found = impl_->tags.find(key3(vertices));
    return found == impl_->tags.end() ? nullptr : &found->second;
}
index_t ExactTetrahedra::nb_tagged_facets() const {
    return static_cast<index_t>(impl_->tags.size());
}
void ExactTetrahedra::visit_tags(
    const std::function<void(const std::array<index_t, 3>&, const FacetTags&)>& action)
    const {
    for (const auto& [key, tags] : impl_->tags)
        action(key, tags);
}
const BlockList& ExactTetrahedra::blocks(index_t tetrahedron) const {
    return impl_->blocks.at(tetrahedron);
}
void ExactTetrahedra::set_blocks(index_t tetrahedron, BlockList blocks) {
    impl_->blocks.at(tetrahedron) = std::move(blocks);
}

std::vector<bool> ExactTetrahedra::insert_surface(
    const uuid& mesh_id, absl::Span<const Point<3>> points,
    absl::Span<const std::array<index_t, 3>> triangles) {
    for (index_t v = 0; v < points.size(); ++v)
        check_finite(points[v], v, "BackgroundSolidInserter::insert_surface");
    for (const auto& triangle : triangles) {
        for (index_t v : triangle) {
            if (v >= points.size()) {
                throw QuarzelException(
                    "[BackgroundSolidInserter::insert_surface] A triangle refers to "
                    "vertex ",
                    v, " which does not exist.");
            }
        }
    }
    Impl& mesh = *impl_;
    const std::size_t nb_before = mesh.tets.size();
    const auto nb_vertices_before = static_cast<index_t>(mesh.exact.size());
    mesh.inserted_meshes.insert(mesh_id);
    for (index_t t = 0; t < triangles.size(); ++t) {
        mesh.inserted[MeshPolygon{mesh_id, t}] = {
            {points[triangles[t][0]], points[triangles[t][1]], points[triangles[t][2]]}};
    }
    // The tetrahedra of a cell share its blocks; blocks set apart on some of
    // them (not by painting whole volumes) end the cells.
    {
        HugePageVector<index_t> first_tet(mesh.complex.cells.size(), NO_ID);
        for (index_t t = 0; t < mesh.tets.size(); ++t) {
            const int cell = mesh.cell_of_tet[t];
            if (cell < 0)
                continue;
            index_t& reference = first_tet[static_cast<std::size_t>(cell)];
            if (reference == NO_ID) {
                reference = t;
            } else if (mesh.blocks[reference] != mesh.blocks[t]) {
                mesh.forget_cells();
                break;
            }
        }
    }
    mesh.grid.ensure_built(mesh.rounded, mesh.tets);
    SurfaceInsertion insertion(mesh);
    insertion.insert_surface(mesh_id, points, triangles);
    insertion.finish();
    std::vector<bool> replaced(mesh.dead.begin(), mesh.dead.begin() + nb_before);
    const HugePageVector<index_t> old_to_new = mesh.compact();
    mesh.grid.renumber(old_to_new, mesh.tets);
    // The kept tetrahedra come first, the new ones after them. The grid's
    // margins cover the repair's moves.
    const auto nb_kept =
        static_cast<index_t>(std::count(replaced.begin(), replaced.end(), false));
    mesh.repair.repair(absl::MakeSpan(mesh.rounded), mesh.tets, nb_kept,
                       nb_vertices_before, [&](index_t v, local_index_t axis) {
                           const auto& exact = CGAL::exact(mesh.exact[v]);
                           const auto& c = axis == 0   ? exact.x()
                                           : axis == 1 ? exact.y()
                                                       : exact.z();
                           return c == ExactNumber(mesh.rounded[v].value(axis));
                       });
    return replaced;
}

void ExactTetrahedra::delete_tetrahedra(const std::vector<bool>& to_delete) {
    Impl& mesh = *impl_;
    if (to_delete.size() != mesh.tets.size()) {
        throw QuarzelException("[BackgroundSolid::delete_polyhedra] ", to_delete.size(),
                               " flags were given for ", mesh.tets.size(), " polyhedra.");
    }
    for (index_t t = 0; t < mesh.tets.size(); ++t) {
        if (!to_delete[t])
            continue;
        mesh.dead[t] = 1;
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t other = mesh.adjacency[t][f];
            if (other == NO_ID)
                continue;
            for (local_index_t g = 0; g < 4; ++g) {
                if (mesh.adjacency[other][g] == t)
                    mesh.adjacency[other][g] = NO_ID;
            }
        }
    }
    mesh.compact();
    mesh.forget_cells();
    // The remaining tetrahedra define the domain the checks compare with.
    mesh.initial_volume = border_volume(mesh.exact, mesh.tets, mesh.adjacency, nullptr);
    mesh.initial_border.clear();
    const auto& p = mesh.exact;
    for (index_t t = 0; t < mesh.tets.size(); ++t) {
        const auto& tet = mesh.tets[t];
        for (local_index_t f = 0; f < 4; ++f) {
            if (mesh.adjacency[t][f] != NO_ID)
                continue;
            const auto& local = Tetrahedron::facet_vertices[f];
            mesh.initial_border.emplace_back(p[tet[local[0]]], p[tet[local[1]]],
                                             p[tet[local[2]]]);
        }
    }
    absl::flat_hash_set<Key3> facets;
    for (const auto& tet : mesh.tets) {
        for (local_index_t f = 0; f < 4; ++f)
            facets.insert(facet_key(tet, f));
    }
    absl::erase_if(mesh.tags,
                   [&](const auto& entry) { return !facets.contains(entry.first); });
    mesh.grid.build(mesh.rounded, mesh.tets);
}

std::vector<index_t> ExactTetrahedra::inner_vertices() const {
    std::vector<index_t> inner;
    const CellComplex& complex = impl_->complex;
    for (const Cell& cell : complex.cells) {
        if (cell.alive && cell.inner != NO_ID)
            inner.push_back(cell.inner);
    }
    for (const Face& face : complex.faces) {
        if (face.children[0] < 0 && face.inner != NO_ID)
            inner.push_back(face.inner);
    }
    std::sort(inner.begin(), inner.end());
    inner.erase(std::unique(inner.begin(), inner.end()), inner.end());
    return inner;
}

std::string ExactTetrahedra::validity_problems() const {
    const Impl& mesh = *impl_;
    const auto& p = mesh.exact;
    absl::flat_hash_map<Key3, int> facet_count;
    for (index_t t = 0; t < mesh.tets.size(); ++t) {
        const auto& tet = mesh.tets[t];
        if (CGAL::orientation(p[tet[0]], p[tet[1]], p[tet[2]], p[tet[3]]) !=
            CGAL::POSITIVE) {
            return absl::StrCat("tetrahedron ", t, " is not positively oriented");
        }
        for (local_index_t f = 0; f < 4; ++f) {
            const Key3 key = facet_key(tet, f);
            if (++facet_count[key] > 2) {
                return absl::StrCat("a facet of tetrahedron ", t,
                                    " is in three tetrahedra");
            }
            const index_t other = mesh.adjacency[t][f];
            if (other == NO_ID)
                continue;
            bool back = false;
            for (local_index_t g = 0; g < 4; ++g) {
                back |= mesh.adjacency[other][g] == t &&
                        facet_key(mesh.tets[other], g) == key;
            }
            if (!back)
                return absl::StrCat("adjacency of tetrahedron ", t, " is not symmetric");
            // The two tetrahedra of a facet lie on its two sides: no fold.
            const auto& local = Tetrahedron::facet_vertices[f];
            index_t opposite = NO_ID;
            for (index_t v : mesh.tets[other]) {
                if (v != key[0] && v != key[1] && v != key[2])
                    opposite = v;
            }
            const auto& a = p[tet[local[0]]];
            const auto& b = p[tet[local[1]]];
            const auto& c = p[tet[local[2]]];
            const auto own_side = CGAL::orientation(a, b, c, p[tet[f]]);
            const auto other_side = CGAL::orientation(a, b, c, p[opposite]);
            if (other_side == CGAL::COPLANAR || other_side == own_side) {
                return absl::StrCat("tetrahedra ", t, " and ", other, " overlap");
            }
        }
    }
    for (index_t t = 0; t < mesh.tets.size(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            const bool shared = facet_count.at(facet_key(mesh.tets[t], f)) == 2;
            if (shared != (mesh.adjacency[t][f] != NO_ID)) {
                return absl::StrCat("tetrahedron ", t,
                                    " has a shared facet without adjacent");
            }
        }
    }
    // Positive tetrahedra that lie on both sides of every shared facet cover
    // each point a constant number of times, so their total volume is the
    // volume their border encloses: compare that with the initial volume.
    if (border_volume(p, mesh.tets, mesh.adjacency, nullptr) != mesh.initial_volume) {
        return "the total volume changed";
    }
    // No two vertices at the same exact point (equal points round equally;
    // distinct ones may round equally too, which is no fault).
    absl::flat_hash_map<Point<3>, index_t> by_rounded;
    for (index_t v = 0; v < mesh.exact.size(); ++v) {
        auto [found, inserted] = by_rounded.emplace(mesh.rounded[v], v);
        if (inserted)
            continue;
        if (p[found->second] == p[v]) {
            return absl::StrCat("vertices ", found->second, " and ", v,
                                " are at the same point");
        }
    }
    // Border facets must lie on the initial border: a facet that matches no
    // neighbour inside the domain is a non-conforming junction.
    const auto& border = mesh.initial_border;
    for (index_t t = 0; t < mesh.tets.size(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            if (mesh.adjacency[t][f] != NO_ID)
                continue;
            const auto& local = Tetrahedron::facet_vertices[f];
            const auto& tet = mesh.tets[t];
            bool on_border = false;
            for (const auto& triangle : border) {
                if (in_closed_triangle(triangle, p[tet[local[0]]]) &&
                    in_closed_triangle(triangle, p[tet[local[1]]]) &&
                    in_closed_triangle(triangle, p[tet[local[2]]])) {
                    on_border = true;
                    break;
                }
            }
            if (!on_border) {
                return absl::StrCat("facet ", f, " of tetrahedron ", t,
                                    " has no neighbour inside the domain");
            }
        }
    }
    for (const auto& [key, tags] : mesh.tags) {
        if (!facet_count.contains(key))
            return "a tagged facet is not a facet of the mesh";
        for (const auto& tag : tags) {
            auto found = mesh.inserted.find(tag);
            if (found == mesh.inserted.end())
                continue;
            const auto& c = found->second;
            const Kernel::Triangle_3 triangle(
                ExactPoint(c[0].value(0), c[0].value(1), c[0].value(2)),
                ExactPoint(c[1].value(0), c[1].value(1), c[1].value(2)),
                ExactPoint(c[2].value(0), c[2].value(1), c[2].value(2)));
            for (index_t v : key) {
                if (!in_closed_triangle(triangle, p[v])) {
                    return absl::StrCat("a facet tagged with triangle ", tag.polygon,
                                        " is not inside it");
                }
            }
        }
    }
    return "";
}

const std::vector<index_t>& ExactTetrahedra::moved_vertices() const {
    return impl_->repair.moved();
}

index_t ExactTetrahedra::nb_unrepaired() const {
    return impl_->repair.remaining();
}

bool ExactTetrahedra::has_surface(const uuid& mesh_id) const {
    return impl_->inserted_meshes.contains(mesh_id);
}

double ExactTetrahedra::covered_fraction(const uuid& mesh_id, index_t triangle) const {
    const Impl& mesh = *impl_;
    const MeshPolygon tag{mesh_id, triangle};
    auto found = mesh.inserted.find(tag);
    if (found == mesh.inserted.end())
        return -1;
    const auto& c = found->second;
    const ExactPoint a(c[0].value(0), c[0].value(1), c[0].value(2));
    const ExactPoint b(c[1].value(0), c[1].value(1), c[1].value(2));
    const ExactPoint d(c[2].value(0), c[2].value(1), c[2].value(2));
    const Kernel::Vector_3 normal = CGAL::cross_product(b - a, d - a);
    const ExactNumber whole = CGAL::exact(normal * normal);
    if (whole == 0)
        return -1;
    ExactNumber covered{0};
    const auto& p = mesh.exact;
    for (const auto& [key, tags] : mesh.tags) {
        if (std::find(tags.begin(), tags.end(), tag) == tags.end())
            continue;
        const Kernel::Vector_3 part =
            CGAL::cross_product(p[key[1]] - p[key[0]], p[key[2]] - p[key[0]]);
        ExactNumber projected = CGAL::exact(part * normal);
        covered += projected < 0 ? ExactNumber(-projected) : projected;
    }
    const ExactNumber ratio = covered / whole;
    if (ratio == 1)
        return 1.0;
    return CGAL::to_double(ratio);
}

}  // namespace detail
}  // namespace lithra
