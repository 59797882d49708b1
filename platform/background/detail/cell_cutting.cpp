// cell_cutting.cpp: cutting the convex cells by planes: splitting segments,
// faces and cells, and deciding which walls a triangle's cell needs.
#include "platform/background/detail/surface_insertion.h"

#include <cmath>
#include <optional>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {
namespace exact_kernel {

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
        round_onto_planes(w);
        if (a < nb_old_vertices_ && b < nb_old_vertices_)
            old_segment_splits_.emplace_back(key, cell_root);
    }
}

namespace {

// exact_difference: c - x when that difference is a double, else nothing.
std::optional<double> exact_difference(double c, double x) {
    const double t = c - x;
    // Two-sum error of c + (-x): zero when t is exact.
    const double back = t - c;
    const double error = (c - (t - back)) + (-x - back);
    if (error != 0 || !std::isfinite(t))
        return std::nullopt;
    return t;
}

}  // namespace

void SurfaceInsertion::round_onto_planes(index_t vertex) {
    auto found = on_planes_.find(vertex);
    if (found == on_planes_.end())
        return;
    // Relations s_i x_i + s_j x_j = c (s = +-1, c a double) from diagonal
    // planes.
    struct Relation {
        std::array<local_index_t, 2> axis;
        std::array<double, 2> sign;
        double c;
    };
    absl::InlinedVector<Relation, 3> relations;
    // Coordinates that are doubles exactly keep them.
    std::array<bool, 3> exact;
    for (local_index_t k = 0; k < 3; ++k)
        exact[k] = mesh_.approx[vertex].cartesian(k).is_point();
    for (const int q : found->second) {
        // Planes whose intervals are points are known exactly (the facets of
        // a grid on doubles, say): those of the forms sought are read off
        // them without exact arithmetic; other planes are let be.
        const auto& approx = planes_[q].approx;
        const std::array<Interval, 4> n{{approx.a(), approx.b(), approx.c(), approx.d()}};
        if (!std::all_of(n.begin(), n.end(), [](const Interval& x) { return x.is_point(); }))
            continue;
        absl::InlinedVector<local_index_t, 3> nonzero;
        for (local_index_t k = 0; k < 3; ++k) {
            if (n[k].inf() != 0)
                nonzero.push_back(k);
        }
        if (nonzero.size() != 2)
            continue;
        const local_index_t i = nonzero[0], j = nonzero[1];
        const double m = std::abs(n[i].inf());
        if (std::abs(n[j].inf()) != m)
            continue;
        // c = -d / m, when that quotient is a double.
        const double c = -n[3].inf() / m;
        if (!std::isfinite(c) || std::fma(c, m, n[3].inf()) != 0)
            continue;
        relations.push_back({{{i, j}},
                             {{n[i].inf() > 0 ? 1.0 : -1.0, n[j].inf() > 0 ? 1.0 : -1.0}},
                             c});
    }
    if (relations.empty())
        return;
    // Each group of coordinates tied by relations follows one anchor: an
    // exact coordinate, else the one of largest magnitude, which keeps its
    // nearest double.
    Point<3>& rounded = mesh_.rounded[vertex];
    std::array<bool, 3> done{{false, false, false}};
    for (local_index_t start = 0; start < 3; ++start) {
        if (done[start])
            continue;
        std::array<bool, 3> group{{false, false, false}};
        group[start] = true;
        for (int pass = 0; pass < 2; ++pass) {
            for (const Relation& r : relations) {
                if (group[r.axis[0]] || group[r.axis[1]])
                    group[r.axis[0]] = group[r.axis[1]] = true;
            }
        }
        local_index_t anchor = start;
        for (local_index_t k = 0; k < 3; ++k) {
            if (!group[k])
                continue;
            if ((exact[k] && !exact[anchor]) ||
                (exact[k] == exact[anchor] &&
                 std::abs(rounded.value(k)) > std::abs(rounded.value(anchor)))) {
                anchor = k;
            }
        }
        done[anchor] = true;
        for (int pass = 0; pass < 2; ++pass) {
            for (const Relation& r : relations) {
                for (int side = 0; side < 2; ++side) {
                    const local_index_t from = r.axis[side], to = r.axis[1 - side];
                    if (!done[from] || done[to])
                        continue;
                    done[to] = true;
                    const auto rest =
                        exact_difference(r.c, r.sign[side] * rounded.value(from));
                    if (rest && !exact[to])
                        rounded.set_value(to, r.sign[1 - side] * *rest + 0.0);
                }
            }
        }
        for (local_index_t k = 0; k < 3; ++k)
            done[k] = done[k] || group[k];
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

SurfaceInsertion::CellSection SurfaceInsertion::cell_section(const FaceList& leaves,
                                                             int cut) {
    CellSection result;
    auto add = [&](const Key2& point) {
        if (std::find(result.points.begin(), result.points.end(), point) ==
            result.points.end()) {
            result.points.push_back(point);
        }
    };
    absl::InlinedVector<int, 8> signs;
    for (int f : leaves) {
        const Cycle& c = faces_[f].cycle;
        const auto n = c.size();
        signs.resize(n);
        bool in_plane = true;
        for (std::size_t i = 0; i < n; ++i) {
            signs[i] = sign(cut, c[i]);
            result.negative |= signs[i] < 0;
            result.zero |= signs[i] == 0;
            result.positive |= signs[i] > 0;
            in_plane = in_plane && signs[i] == 0;
        }
        result.has_face |= in_plane;
        for (std::size_t i = 0; i < n; ++i) {
            const int sa = signs[i], sb = signs[(i + 1) % n];
            if (sa == 0)
                add(Key2{{c[i], NO_ID}});
            else if (sa * sb < 0)
                add(key2(c[i], c[(i + 1) % n]));
        }
    }
    return result;
}

SurfaceInsertion::SectionSigns SurfaceInsertion::section_signs(const CellSection& section,
                                                               int cut,
                                                               const Wall& wall) {
    SectionSigns result;
    for (const Key2& point : section.points) {
        const int s = point[1] == NO_ID ? sign(wall, point[0])
                                        : crossing_sign(point[0], point[1], cut, wall);
        result.negative |= s < 0;
        result.positive |= s > 0;
        if (result.negative && result.positive)
            break;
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
bool SurfaceInsertion::surely_apart(int cell, index_t t) {
    if (cell_boxes_.size() <= static_cast<std::size_t>(cell))
        cell_boxes_.resize(std::max<std::size_t>(cell + 1, 2 * cell_boxes_.size()));
    CellBox& box = cell_boxes_[cell];
    if (box.low[0] > box.high[0]) {
        std::array<double, 3> low{{HUGE_VAL, HUGE_VAL, HUGE_VAL}};
        std::array<double, 3> high{{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
        for (const int f : leaf_faces(cells_[cell])) {
            for (const index_t v : faces_[f].cycle) {
                const auto& p = mesh_.approx[v];
                for (local_index_t axis = 0; axis < 3; ++axis) {
                    low[axis] = std::min(low[axis], p.cartesian(axis).inf());
                    high[axis] = std::max(high[axis], p.cartesian(axis).sup());
                }
            }
        }
        for (local_index_t axis = 0; axis < 3; ++axis) {
            float l = static_cast<float>(low[axis]), h = static_cast<float>(high[axis]);
            if (l > low[axis])
                l = std::nextafter(l, -HUGE_VALF);
            if (h < high[axis])
                h = std::nextafter(h, HUGE_VALF);
            box.low[axis] = l;
            box.high[axis] = h;
        }
    }
    for (local_index_t axis = 0; axis < 3; ++axis) {
        if (box.high[axis] < triangle_low_[axis] || box.low[axis] > triangle_high_[axis])
            return true;
    }
    // The range of a plane's values over the box, which holds the cell.
    CGAL::Protect_FPU_rounding<true> guard;
    const Interval x(box.low[0], box.high[0]), y(box.low[1], box.high[1]),
        z(box.low[2], box.high[2]);
    auto range = [&](int plane_id) {
        const auto& q = planes_[plane_id].approx;
        return q.a() * x + q.b() * y + q.c() * z + q.d();
    };
    const Interval on_cut = range(triangle_plane_[t]);
    if (on_cut.inf() > 0 || on_cut.sup() < 0)
        return true;
    for (const Wall& wall : walls_[t]) {
        const Interval on_wall = range(wall.plane);
        if (wall.orientation > 0 ? on_wall.sup() < 0 : on_wall.inf() > 0)
            return true;
    }
    return false;
}

void SurfaceInsertion::process_piece(int cell, index_t t, std::vector<int>& touched) {
    if (surely_apart(cell, t))
        return;
    const int cut = triangle_plane_[t];
    const FaceList leaves = leaf_faces(cells_[cell]);
    for (int f : leaves)
        expand(faces_[f]);
    const CellSection cell_at_cut = cell_section(leaves, cut);
    const bool crossed = cell_at_cut.negative && cell_at_cut.positive;
    // Without crossing, S is the cell's face in P, if it has one.
    if (!crossed && !cell_at_cut.has_face)
        return;
    std::array<bool, 3> crossing{{false, false, false}};
    bool any_crossing = false;
    for (int i = 0; i < 3; ++i) {
        const SectionSigns section = section_signs(cell_at_cut, cut, walls_[t][i]);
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

}  // namespace exact_kernel
}  // namespace detail
}  // namespace lithra
