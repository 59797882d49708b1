// surface_insertion.cpp: a surface's planes, walls and edge lines, and the
// loop that cuts the cells each of its triangles meets and tags the faces
// inside it.
#include "platform/background/detail/surface_insertion.h"

#include <cmath>
#include <optional>

#include "platform/background/detail/candidate_search.h"
#include "platform/basic/progress.h"
#include "platform/geometry/vector.h"

namespace lithra {
namespace detail {
namespace exact_kernel {
namespace {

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

}  // namespace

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
    // The planes' integer coefficients come from the points' homogeneous
    // coordinates, as for the facets' planes: the exact stage of a CGAL
    // plane, with rationals reduced at every step, costs several times more.
    std::vector<HomogeneousPoint> homogeneous;
    homogeneous.reserve(points.size());
    for (const auto& point : points) {
        homogeneous.push_back(HomogeneousPoint::from_rationals(
            mpq_class(point.value(0)), mpq_class(point.value(1)), mpq_class(point.value(2))));
    }
    for (index_t t = 0; t < nb; ++t) {
        const auto& v = triangles[t];
        if (CGAL::collinear(ep[v[0]], ep[v[1]], ep[v[2]]))
            continue;
        triangle_plane_[t] = add_plane(
            Kernel::Plane_3(ep[v[0]], ep[v[1]], ep[v[2]]),
            IntegerPlane::through(homogeneous[v[0]], homogeneous[v[1]], homogeneous[v[2]]));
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
            const Point<3>& start = points[key[0]];
            std::array<mpq_class, 3> along{{mpq_class(start.value(0)),
                                            mpq_class(start.value(1)),
                                            mpq_class(start.value(2))}};
            along[axis] += 1;
            const int plane = add_plane(
                Kernel::Plane_3(ep[key[0]], ep[key[1]], ep[key[0]] + direction),
                IntegerPlane::through(
                    homogeneous[key[0]], homogeneous[key[1]],
                    HomogeneousPoint::from_rationals(along[0], along[1], along[2])));
            found = axis_walls.emplace(std::pair{key, axis}, plane).first;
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
            const index_t opposite = v[(i + 2) % 3];
            const int side = filtered<CGAL::Sign>(
                [&] {
                    const auto& q = planes_[plane].approx;
                    const auto p = CGAL::approx(ep[opposite]);
                    return CGAL::sign(q.a() * p.x() + q.b() * p.y() + q.c() * p.z() + q.d());
                },
                [&] {
                    return static_cast<CGAL::Sign>(
                        integer_plane(plane).side(homogeneous[opposite]));
                });
            walls_[t][i] = Wall{plane, side};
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
    CandidateSearch search(mesh_.grid, mesh_.tets, mesh_.dead, mesh_.rounded, mesh_.approx,
                           std::move(searched));
    Progress progress{"Inserting a surface into the background solid"};
    for (index_t t = 0; t < nb; ++t) {
        if (triangle_plane_[t] >= 0)
            insert_triangle(t, MeshPolygon{mesh_id, t}, search.candidates(t));
        progress.update(double(t + 1) / nb);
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
    for (local_index_t axis = 0; axis < 3; ++axis) {
        triangle_low_[axis] = HUGE_VAL;
        triangle_high_[axis] = -HUGE_VAL;
        for (const index_t v : surface_triangles_[t]) {
            const Interval x = CGAL::approx(surface_points_[v]).cartesian(axis);
            triangle_low_[axis] = std::min(triangle_low_[axis], x.inf());
            triangle_high_[axis] = std::max(triangle_high_[axis], x.sup());
        }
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

}  // namespace exact_kernel
}  // namespace detail
}  // namespace lithra
