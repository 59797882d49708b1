// surface_insertion.h: one surface inserted into the exact kernel (private
// to it, see exact_tetrahedra.h for the scheme). Its member definitions live
// in files named after their job: surface_insertion.cpp (walls and the loop
// over triangles), cell_cutting.cpp, face_shapes.cpp,
// cell_tetrahedralisation.cpp (rebuilding the cut cells), cell_compaction.cpp.
// The small predicates every cut asks stay here, inline.
//
//   exact_kernel::SurfaceInsertion insertion(mesh);
//   insertion.insert_surface(mesh_id, points, triangles);
//   insertion.finish();
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>
#include <absl/types/span.h>

#include "platform/background/detail/cell_complex.h"
#include "platform/background/detail/exact_kernel_types.h"
#include "platform/background/detail/exact_tetrahedra.h"
#include "platform/background/detail/exact_tetrahedra_impl.h"
#include "platform/background/detail/homogeneous_point.h"
#include "platform/basic/huge_page_allocator.h"
#include "platform/geometry/tetrahedron.h"

namespace lithra {
namespace detail {
namespace exact_kernel {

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
          nb_old_vertices_(static_cast<index_t>(mesh.approx.size())) {
        ++mesh.complex.nb_insertions;
    }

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
        // Intervals next: most vertices lie plainly on one side, and then
        // need neither the tables nor a cache entry.
        {
            CGAL::Protect_FPU_rounding<true> guard;
            const Interval value = approx_value(plane_id, vertex);
            if (value.inf() > 0 || value.sup() < 0) {
                const signed char s = value.inf() > 0 ? 1 : -1;
                recent = RecentSign{key, s};
                return s;
            }
        }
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
            const auto& h = mesh_.homogeneous;
            plane.integer = std::make_shared<const IntegerPlane>(
                IntegerPlane::through(h[t[0]], h[t[1]], h[t[2]]));
        }
        return *plane.integer;
    }
    // exact_plane_value: the plane's equation at the vertex, exactly, times
    // a positive factor of the plane's own (the same at every point).
    ExactNumber exact_plane_value(int plane_id, index_t vertex) const {
        const auto& h = mesh_.homogeneous[vertex];
        mpq_class value(integer_plane(plane_id).value(h), h.w);
        value.canonicalize();
        return ExactNumber(value.get_mpq_t());
    }
    Interval approx_value(int plane_id, index_t vertex) const {
        const auto& q = planes_[plane_id].approx;
        const auto& p = mesh_.approx[vertex];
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
            const int plane = add_plane_through(tet[local[0]], tet[local[1]], tet[local[2]]);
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
        const auto& p = mesh_.approx;
        const auto& h = mesh_.homogeneous;
        return filtered<CGAL::Orientation>(
            [&] { return CGAL::orientation(p[a], p[b], p[c], p[d]);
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
        const auto& p = mesh_.approx;
        const auto& h = mesh_.homogeneous;
        return filtered<bool>([&] { return collinear_in_intervals(p[a], p[b], p[c]); },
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
    // round_onto_planes moves the doubles of a new vertex onto the diagonal
    // planes it lies on (x_i +- x_j = c, c a double), where the nearest
    // doubles of its coordinates, in different binades, would miss them: the
    // coordinate of larger magnitude keeps its nearest double and the other
    // follows from it when that is exact. Vertices cut on a grid's diagonal
    // facet so stay coplanar in doubles, as they are exactly, and the
    // tetrahedra between them and a point off that plane keep their
    // orientation. A coordinate moves by at most half a unit in the last
    // place of the larger one.
    void round_onto_planes(index_t vertex);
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
                return CGAL::parallel(planes_[q1].approx, planes_[q2].approx);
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
    // add_plane: a plane not through vertices, with its integer
    // coefficients.
    int add_plane(const Kernel::Plane_3& plane, IntegerPlane integer) {
        lines_of_plane_.emplace_back();
        planes_.emplace_back();
        planes_.back().approx = CGAL::approx(plane);
        planes_.back().integer = std::make_shared<const IntegerPlane>(std::move(integer));
        return static_cast<int>(planes_.size() - 1);
    }
    // add_plane_through: the plane through three vertices, positive on the
    // side of the points s with a, b, c, s positively oriented.
    int add_plane_through(index_t a, index_t b, index_t c) {
        lines_of_plane_.emplace_back();
        planes_.emplace_back();
        PlaneSigns& plane = planes_.back();
        {
            CGAL::Protect_FPU_rounding<true> guard;
            plane.approx = ApproxKernel::Plane_3(mesh_.approx[a], mesh_.approx[b],
                                                 mesh_.approx[c]);
        }
        plane.through = {{a, b, c}};
        return static_cast<int>(planes_.size() - 1);
    }
    // SectionSigns: which sides of a wall the section of a cell by the
    // triangle's plane reaches.
    struct SectionSigns {
        bool negative{false};
        bool positive{false};
    };
    // CellSection: a cell against the triangle's plane, from one pass over
    // its expanded leaf faces: the signs its vertices take, whether one of
    // its faces lies in the plane, and the points of its section, each
    // once: vertices on the plane (b == NO_ID) and segments a b crossing it.
    struct CellSection {
        bool negative{false};
        bool zero{false};
        bool positive{false};
        bool has_face{false};
        absl::InlinedVector<Key2, 16> points;
    };
    CellSection cell_section(const FaceList& leaves, int cut);
    SectionSigns section_signs(const CellSection& section, int cut, const Wall& wall);
    // The next one takes the cell's leaf faces, expanded.
    // needed_walls: among the walls whose line crosses the section S of the
    // cell by the triangle's plane, those whose edge (the segment, not its
    // line) reaches the interior of S. Cutting by these alone leaves S's
    // part inside the triangle as a face; an empty answer means S meets the
    // triangle in no area.
    std::array<bool, 3> needed_walls(const FaceList& leaves, index_t t,
                                     const std::array<bool, 3>& crossing);
    // insert_triangle cuts the cells of the candidates (the tetrahedra that
    // may meet triangle t) and tags the faces inside the triangle.
    void insert_triangle(index_t t, const MeshPolygon& tag,
                         absl::Span<const index_t> candidates);
    void process_piece(int cell, index_t t, std::vector<int>& touched);
    // surely_apart: the closed cell and the closed triangle are surely
    // disjoint, told by the cell's box against the triangle's box, its plane
    // and its walls, in interval arithmetic. process_piece does nothing with
    // such a cell, and most of the cells it is handed are such.
    bool surely_apart(int cell, index_t t);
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
    // fits. These three take the cell's leaf faces.
    index_t choose_apex(const FaceList& leaves);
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
        return face.is_fan_apex(position);
    }
    // count_apexes: how many vertices could cone the cell, reservations
    // aside.
    std::size_t count_apexes(const FaceList& leaves);
    // tetrahedralize cones cell `id` from its inner vertex if it has one,
    // else from `apex`, else (NO_ID) from a new inner vertex at its
    // centroid.
    void tetrahedralize(int id, const FaceList& leaves, index_t apex,
                        HugePageVector<std::array<index_t, 4>>& out);
    std::vector<index_t> tets_around_edge(index_t start, index_t a, index_t b) const;
    // compact_complex keeps the live cells and their leaf faces only,
    // renumbered, and drops the planes' caches.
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
    Key2Map<index_t> split_of_;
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
    // Boxes of the cells met by this insertion, by cell id, in floats
    // rounded outward (low > high: not computed yet). A cell's box holds
    // for as long as it lives, since splitting its segments adds no point
    // outside it. And the box of the triangle at hand.
    struct CellBox {
        std::array<float, 3> low{{1, 1, 1}};
        std::array<float, 3> high{{0, 0, 0}};
    };
    std::vector<CellBox> cell_boxes_;
    std::array<double, 3> triangle_low_{}, triangle_high_{};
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

}  // namespace exact_kernel
}  // namespace detail
}  // namespace lithra
