// exact_tetrahedra.cpp: the only translation unit of the background module that
// sees CGAL. See exact_tetrahedra.h for the insertion scheme.
#include "platform/background/detail/exact_tetrahedra.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/tetrahedron.h"
#include "platform/geometry/vector.h"

namespace lithra {
namespace detail {
namespace {

using Kernel = CGAL::Epeck;
using ExactPoint = Kernel::Point_3;
using ExactNumber = Kernel::FT::ET;
using Key2 = std::array<index_t, 2>;
using Key3 = std::array<index_t, 3>;
using Cycle = absl::InlinedVector<index_t, 8>;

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

// nearest_double: the double nearest to an exact number (ties either way).
double nearest_double(const Kernel::FT& value) {
    const auto approx = CGAL::to_interval(value);
    if (approx.first == approx.second)
        return approx.first;
    const ExactNumber& exact = CGAL::exact(value);
    const auto tight = CGAL::to_interval(exact);
    if (tight.first == tight.second)
        return tight.first;
    const ExactNumber middle = (ExactNumber(tight.first) + ExactNumber(tight.second)) / 2;
    return exact < middle ? tight.first : tight.second;
}

Point<3> rounded_point(const ExactPoint& point) {
    // Adding 0.0 turns a negative zero into zero.
    return Point<3>{{nearest_double(point.x()) + 0.0, nearest_double(point.y()) + 0.0,
                     nearest_double(point.z()) + 0.0}};
}

void check_finite(const Point<3>& point, const char* where) {
    for (local_index_t axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(point.value(axis))) {
            throw QuarzelException("[", where, "] A point has a non-finite coordinate.");
        }
    }
}

int sign_of(CGAL::Oriented_side side) {
    return side == CGAL::ON_POSITIVE_SIDE ? 1 : side == CGAL::ON_NEGATIVE_SIDE ? -1 : 0;
}

// TetrahedronGrid: uniform buckets of tetrahedron indices by bounding box,
// a filter before the exact intersection tests. Dead tetrahedra stay in the
// buckets until the next rebuild and are skipped by the caller.
class TetrahedronGrid {
public:
    void build(const std::vector<Point<3>>& points,
               const std::vector<std::array<index_t, 4>>& tets) {
        buckets_.clear();
        if (points.empty())
            return;
        for (local_index_t axis = 0; axis < 3; ++axis) {
            min_[axis] = max_[axis] = points[0].value(axis);
        }
        for (const auto& point : points) {
            for (local_index_t axis = 0; axis < 3; ++axis) {
                min_[axis] = std::min(min_[axis], point.value(axis));
                max_[axis] = std::max(max_[axis], point.value(axis));
            }
        }
        const double nb_target =
            std::max<double>(1.0, static_cast<double>(tets.size()) / 4.0);
        double volume = 1.0;
        std::array<double, 3> extent;
        for (local_index_t axis = 0; axis < 3; ++axis) {
            extent[axis] = std::max(max_[axis] - min_[axis], 1e-300);
            volume *= extent[axis];
        }
        const double cell = std::cbrt(volume / nb_target);
        for (local_index_t axis = 0; axis < 3; ++axis) {
            nb_[axis] = static_cast<int>(std::clamp(extent[axis] / cell, 1.0, 256.0));
            size_[axis] = extent[axis] / nb_[axis];
        }
        buckets_.assign(static_cast<std::size_t>(nb_[0]) * nb_[1] * nb_[2], {});
        for (index_t t = 0; t < tets.size(); ++t)
            insert(t, points, tets[t]);
    }

    void insert(index_t tet, const std::vector<Point<3>>& points,
                const std::array<index_t, 4>& vertices) {
        std::array<double, 3> low, high;
        for (local_index_t axis = 0; axis < 3; ++axis) {
            low[axis] = high[axis] = points[vertices[0]].value(axis);
            for (local_index_t k = 1; k < 4; ++k) {
                low[axis] = std::min(low[axis], points[vertices[k]].value(axis));
                high[axis] = std::max(high[axis], points[vertices[k]].value(axis));
            }
        }
        visit(low, high, [&](std::vector<index_t>& bucket) { bucket.push_back(tet); });
    }

    template <typename Action>
    void visit(const std::array<double, 3>& low, const std::array<double, 3>& high,
               const Action& action) {
        if (buckets_.empty())
            return;
        std::array<int, 3> from, to;
        for (local_index_t axis = 0; axis < 3; ++axis) {
            // The margin makes the filter conservative for rounded points.
            const double margin = 1e-9 * (max_[axis] - min_[axis]) + 1e-300;
            from[axis] = cell_index(axis, low[axis] - margin);
            to[axis] = cell_index(axis, high[axis] + margin);
        }
        for (int i = from[0]; i <= to[0]; ++i) {
            for (int j = from[1]; j <= to[1]; ++j) {
                for (int k = from[2]; k <= to[2]; ++k) {
                    action(buckets_[(static_cast<std::size_t>(i) * nb_[1] + j) * nb_[2] +
                                    k]);
                }
            }
        }
    }

private:
    int cell_index(local_index_t axis, double value) const {
        const double relative = (value - min_[axis]) / size_[axis];
        if (!(relative > 0))
            return 0;
        return static_cast<int>(std::min<double>(relative, nb_[axis] - 1));
    }

    std::array<double, 3> min_{}, max_{}, size_{};
    std::array<int, 3> nb_{};
    std::vector<std::vector<index_t>> buckets_;
};

}  // namespace

// border_volume: the volume enclosed by the border facets of the mesh, from
// the divergence theorem: the sum over outward border facets (a, b, c) of the
// signed volume of (origin, a, b, c). Exact, and it costs only the border.
ExactNumber border_volume(const std::vector<ExactPoint>& p,
                          const std::vector<std::array<index_t, 4>>& tets,
                          const std::vector<std::array<index_t, 4>>& adjacency,
                          const std::vector<char>* dead) {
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
    std::vector<ExactPoint> exact;
    std::vector<Point<3>> rounded;
    std::vector<std::array<index_t, 4>> tets;
    std::vector<std::array<index_t, 4>> adjacency;
    std::vector<BlockList> blocks;
    std::vector<char> dead;
    absl::flat_hash_map<Key3, FacetTags> tags;
    // The inserted triangles, for the checks.
    absl::flat_hash_map<MeshPolygon, std::array<Point<3>, 3>> inserted;
    ExactNumber initial_volume{0};
    // The border facets of the initial mesh, for the checks.
    std::vector<Kernel::Triangle_3> initial_border;
    TetrahedronGrid grid;

    void compute_adjacency();
    void compact();
    // replace_tetrahedra kills the tetrahedra of `region` and adds `new_tets`
    // (new_origins[i]: the region tetrahedron whose blocks new tet i takes),
    // linking them to each other and to the neighbours of the region. The new
    // tetrahedra must fill the region conformingly.
    void replace_tetrahedra(const absl::flat_hash_set<index_t>& region,
                            const std::vector<std::array<index_t, 4>>& new_tets,
                            const std::vector<index_t>& new_origins);

    index_t add_vertex(const ExactPoint& point) {
        exact.push_back(point);
        rounded.push_back(
            Point<3>{{CGAL::to_double(point.x()), CGAL::to_double(point.y()),
                      CGAL::to_double(point.z())}});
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

void ExactTetrahedra::Impl::compact() {
    std::vector<index_t> old_to_new(tets.size(), NO_ID);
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
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t a = adjacency[t][f];
            adjacency[n][f] = a == NO_ID ? NO_ID : old_to_new[a];
        }
    }
    tets.resize(nb);
    blocks.resize(nb);
    adjacency.resize(nb);
    dead.assign(nb, 0);
}

void ExactTetrahedra::Impl::replace_tetrahedra(
    const absl::flat_hash_set<index_t>& region,
    const std::vector<std::array<index_t, 4>>& new_tets,
    const std::vector<index_t>& new_origins) {
    // Links: facets on the region's border keep their outside neighbour.
    absl::flat_hash_map<Key3, PolyhedronFacet> border;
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
    absl::flat_hash_map<Key3, PolyhedronFacet> open;
    const index_t first = static_cast<index_t>(tets.size());
    for (std::size_t i = 0; i < new_tets.size(); ++i) {
        const index_t t = first + static_cast<index_t>(i);
        tets.push_back(new_tets[i]);
        adjacency.push_back({{NO_ID, NO_ID, NO_ID, NO_ID}});
        blocks.push_back(blocks[new_origins[i]]);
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

struct Face {
    Cycle cycle;
    std::array<int, 2> children{{-1, -1}};
    FacetTags tags;
    bool original{false};
    bool tags_changed{false};
    Key3 key{};
    // Triangulation, computed once all cuts are done.
    bool triangulated{false};
    index_t apex{NO_ID};
    std::vector<std::array<index_t, 3>> triangles;
};

struct Cell {
    std::vector<int> faces;
    index_t origin{NO_ID};
    bool alive{true};
    bool split{false};
};

struct PlaneSigns {
    Kernel::Plane_3 plane;
    absl::flat_hash_map<index_t, signed char> cache;
};

// SurfaceInsertion: the cell complex of the tetrahedra met by one surface.
// Cells stay convex polyhedra while the surface's triangles cut them; they
// are tetrahedralised once, by finish(), so that later triangles cut only
// the true cell edges and not the diagonals of a tetrahedralisation.
class SurfaceInsertion {
public:
    explicit SurfaceInsertion(ExactTetrahedra::Impl& mesh)
        : mesh_(mesh), nb_old_vertices_(static_cast<index_t>(mesh.exact.size())) {}

    void insert(const MeshPolygon& tag, const std::array<Point<3>, 3>& corners);
    void finish();

private:
    int sign(PlaneSigns& plane, index_t vertex) {
        auto found = plane.cache.find(vertex);
        if (found != plane.cache.end())
            return found->second;
        const int s = sign_of(plane.plane.oriented_side(mesh_.exact[vertex]));
        plane.cache.emplace(vertex, static_cast<signed char>(s));
        return s;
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
    // expand rewrites a face cycle with every split point of its segments.
    void expand(Face& face) const {
        Cycle out;
        const auto n = face.cycle.size();
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(face.cycle[i]);
            push_between(face.cycle[i], face.cycle[(i + 1) % n], out);
        }
        face.cycle = std::move(out);
    }

    std::vector<int> leaf_faces(const Cell& cell) const {
        std::vector<int> leaves, stack(cell.faces.rbegin(), cell.faces.rend());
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

    int add_tet_cell(index_t t) {
        Cell cell;
        cell.origin = t;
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
            faces_[face].original = true;
            faces_[face].key = key;
            auto tags = mesh_.tags.find(key);
            if (tags != mesh_.tags.end())
                faces_[face].tags = tags->second;
            face_of_key_.emplace(key, face);
            cell.faces.push_back(face);
        }
        cells_.push_back(std::move(cell));
        const int id = static_cast<int>(cells_.size() - 1);
        cell_of_tet_.emplace(t, id);
        pieces_of_tet_[t].push_back(id);
        return id;
    }

    // split_cell cuts a cell by a plane. Returns the pieces {plus, minus}, or
    // {cell, -1} when the cell lies on the closed positive side, {-1, cell}
    // on the closed negative side.
    std::array<int, 2> split_cell(int id, PlaneSigns& plane);
    void triangulate_face(Face& face);
    void tetrahedralize(const Cell& cell, std::vector<std::array<index_t, 4>>& out);
    std::vector<index_t> tets_around_edge(index_t start, index_t a, index_t b) const;

    ExactTetrahedra::Impl& mesh_;
    std::vector<Face> faces_;
    std::vector<Cell> cells_;
    absl::flat_hash_map<Key3, int> face_of_key_;
    absl::flat_hash_map<index_t, int> cell_of_tet_;
    // The live cells cut from each tetrahedron.
    absl::flat_hash_map<index_t, std::vector<int>> pieces_of_tet_;
    absl::flat_hash_map<Key2, index_t> split_of_;
    // Splits of segments joining two vertices older than this insertion, with
    // the tetrahedron the cut cell came from: such a segment may be a mesh
    // edge shared by tetrahedra outside the cut cells.
    std::vector<std::pair<Key2, index_t>> old_segment_splits_;
    index_t nb_old_vertices_{0};

public:
};

// edge_plane: the plane through the segment p q and the coordinate axis
// closest to the triangle's normal (`axis`). Two neighbouring triangles of a
// smooth surface pick the same axis, hence the same plane along their common
// edge, so that their cuts along it coincide. The axis is never parallel to
// the triangle's plane, so the plane never holds the triangle.
Kernel::Plane_3 edge_plane(const Point<3>& p, const Point<3>& q, const ExactPoint& ep,
                           const ExactPoint& eq, local_index_t axis) {
    const bool swap = q < p;
    const ExactPoint& first = swap ? eq : ep;
    const ExactPoint& second = swap ? ep : eq;
    const Kernel::Vector_3 direction(axis == 0 ? 1 : 0, axis == 1 ? 1 : 0,
                                     axis == 2 ? 1 : 0);
    return Kernel::Plane_3(first, second, first + direction);
}

std::array<int, 2> SurfaceInsertion::split_cell(int id, PlaneSigns& plane) {
    std::vector<int> leaves = leaf_faces(cells_[id]);
    bool positive = false, negative = false;
    for (int f : leaves) {
        expand(faces_[f]);
        for (index_t v : faces_[f].cycle) {
            const int s = sign(plane, v);
            positive |= s > 0;
            negative |= s < 0;
        }
    }
    if (!negative)
        return {{id, -1}};
    if (!positive)
        return {{-1, id}};

    for (int f : leaves) {
        const Cycle cycle = faces_[f].cycle;
        const auto n = cycle.size();
        for (std::size_t i = 0; i < n; ++i) {
            const index_t a = cycle[i], b = cycle[(i + 1) % n];
            if (sign(plane, a) * sign(plane, b) >= 0)
                continue;
            const Key2 key = key2(a, b);
            if (split_of_.contains(key))
                continue;
            const auto cut = CGAL::intersection(
                Kernel::Segment_3(mesh_.exact[a], mesh_.exact[b]), plane.plane);
            const ExactPoint* point = cut ? boost::get<ExactPoint>(&*cut) : nullptr;
            if (point == nullptr) {
                throw QuarzelException(
                    "[BackgroundSolidInserter::insert_surface] A crossing segment has no "
                    "single intersection point with a cutting plane.");
            }
            const index_t w = mesh_.add_vertex(*point);

            plane.cache.emplace(w, static_cast<signed char>(0));
            split_of_.emplace(key, w);
            if (a < nb_old_vertices_ && b < nb_old_vertices_) {
                old_segment_splits_.emplace_back(key, cells_[id].origin);
            }
        }
    }

    std::vector<int> plus_faces, minus_faces;
    for (int f : leaves) {
        expand(faces_[f]);
        const Cycle cycle = faces_[f].cycle;
        const auto n = cycle.size();
        bool has_plus = false, has_minus = false;
        absl::InlinedVector<std::size_t, 2> zeros;
        for (std::size_t i = 0; i < n; ++i) {
            const int s = sign(plane, cycle[i]);
            has_plus |= s > 0;
            has_minus |= s < 0;
            if (s == 0)
                zeros.push_back(i);
        }
        if (!(has_plus && has_minus)) {
            (has_plus ? plus_faces : minus_faces).push_back(f);
            continue;
        }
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
        const bool first_is_plus = sign(plane, first[1]) > 0;
        const int a = add_face(std::move(first));
        const int b = add_face(std::move(second));
        faces_[a].tags = faces_[f].tags;
        faces_[b].tags = faces_[f].tags;
        faces_[f].children = {{a, b}};
        plus_faces.push_back(first_is_plus ? a : b);
        minus_faces.push_back(first_is_plus ? b : a);
    }

    // The section polygon: chain the segments of the positive faces that lie
    // in the plane.
    absl::flat_hash_map<index_t, std::array<index_t, 2>> neighbours;
    absl::flat_hash_set<Key2> segments;
    for (int f : plus_faces) {
        const Cycle& cycle = faces_[f].cycle;
        const auto n = cycle.size();
        for (std::size_t i = 0; i < n; ++i) {
            const index_t a = cycle[i], b = cycle[(i + 1) % n];
            if (sign(plane, a) != 0 || sign(plane, b) != 0)
                continue;
            if (!segments.insert(key2(a, b)).second)
                continue;
            for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
                auto& slot =
                    neighbours.try_emplace(from, std::array<index_t, 2>{{NO_ID, NO_ID}})
                        .first->second;
                (slot[0] == NO_ID ? slot[0] : slot[1]) = to;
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
    index_t previous = NO_ID, current = neighbours.begin()->first;
    do {
        section.push_back(current);
        const auto& next = neighbours.at(current);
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

    Cell plus, minus;
    plus.origin = minus.origin = cells_[id].origin;
    plus.split = minus.split = true;
    plus.faces = std::move(plus_faces);
    plus.faces.push_back(section_face);
    minus.faces = std::move(minus_faces);
    minus.faces.push_back(section_face);
    cells_[id].alive = false;
    const index_t origin = cells_[id].origin;
    cells_.push_back(std::move(plus));
    cells_.push_back(std::move(minus));
    const int n = static_cast<int>(cells_.size());
    auto& pieces = pieces_of_tet_[origin];
    pieces.erase(std::find(pieces.begin(), pieces.end(), id));
    pieces.push_back(n - 2);
    pieces.push_back(n - 1);
    return {{n - 2, n - 1}};
}

void SurfaceInsertion::triangulate_face(Face& face) {
    if (face.triangulated)
        return;
    expand(face);
    const Cycle& c = face.cycle;
    const auto n = c.size();
    const auto& p = mesh_.exact;
    // Sides: maximal runs of collinear boundary segments between strict
    // corners. A fan from v is conforming when every segment collinear with v
    // ends at v: v is a corner whose two sides have no middle vertex, or the
    // only middle vertex of its side.
    absl::InlinedVector<bool, 8> corner(n);
    std::size_t first_corner = n;
    for (std::size_t i = 0; i < n; ++i) {
        corner[i] = !CGAL::collinear(p[c[(i + n - 1) % n]], p[c[i]], p[c[(i + 1) % n]]);
        if (corner[i] && first_corner == n)
            first_corner = i;
    }
    if (first_corner == n) {
        throw QuarzelException(
            "[BackgroundSolidInserter::insert_surface] A face of a cut cell is flat.");
    }
    // side_of[i]: index of the side that starts at or contains vertex i (a
    // corner starts the side that follows it); middles[s]: middle vertices.
    absl::InlinedVector<int, 8> side_of(n, -1);
    absl::InlinedVector<int, 8> middles;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (first_corner + k) % n;
        if (corner[i])
            middles.push_back(0);
        else
            ++middles.back();
        side_of[i] = static_cast<int>(middles.size() - 1);
    }
    const int nb_sides = static_cast<int>(middles.size());
    std::size_t apex = n;
    for (std::size_t i = 0; i < n; ++i) {
        bool valid;
        if (corner[i]) {
            const int after = side_of[i];
            const int before = (after + nb_sides - 1) % nb_sides;
            valid = middles[after] == 0 && middles[before] == 0;
        } else {
            valid = middles[side_of[i]] == 1;
        }
        if (valid && (apex == n || c[i] < c[apex]))
            apex = i;
    }
    if (apex == n) {
        // Every vertex sees a collinear segment: fan from a new point inside
        // the face, shared by both cells of the face.
        absl::InlinedVector<index_t, 3> corners;
        for (std::size_t i = 0; i < n && corners.size() < 3; ++i) {
            if (corner[i])
                corners.push_back(c[i]);
        }
        face.apex =
            mesh_.add_vertex(CGAL::centroid(p[corners[0]], p[corners[1]], p[corners[2]]));

        for (std::size_t j = 0; j < n; ++j) {
            face.triangles.push_back({{face.apex, c[j], c[(j + 1) % n]}});
        }
    } else {
        face.apex = c[apex];
        for (std::size_t j = 1; j + 1 < n; ++j) {
            face.triangles.push_back(
                {{face.apex, c[(apex + j) % n], c[(apex + j + 1) % n]}});
        }
    }
    face.triangulated = true;
}

void SurfaceInsertion::tetrahedralize(const Cell& cell,
                                      std::vector<std::array<index_t, 4>>& out) {
    const std::vector<int> leaves = leaf_faces(cell);
    std::vector<index_t> vertices;
    for (int f : leaves) {
        triangulate_face(faces_[f]);
        vertices.insert(vertices.end(), faces_[f].cycle.begin(), faces_[f].cycle.end());
    }
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    const auto& p = mesh_.exact;

    index_t apex = NO_ID;
    for (index_t v : vertices) {
        bool valid = true;
        for (int f : leaves) {
            const Face& face = faces_[f];
            const bool on_face =
                std::find(face.cycle.begin(), face.cycle.end(), v) != face.cycle.end();
            if (on_face) {
                valid = face.apex == v;
            } else {
                const auto& t = face.triangles.front();
                valid =
                    CGAL::orientation(p[t[0]], p[t[1]], p[t[2]], p[v]) != CGAL::COPLANAR;
            }
            if (!valid)
                break;
        }
        if (valid) {
            apex = v;
            break;
        }
    }
    if (apex == NO_ID) {
        // No vertex sees the cell conformingly: cone from the centroid of four
        // affinely independent vertices, strictly inside the convex cell.
        const auto& t = faces_[leaves.front()].triangles.front();
        index_t fourth = NO_ID;
        for (index_t v : vertices) {
            if (CGAL::orientation(p[t[0]], p[t[1]], p[t[2]], p[v]) != CGAL::COPLANAR) {
                fourth = v;
                break;
            }
        }
        apex = mesh_.add_vertex(CGAL::centroid(p[t[0]], p[t[1]], p[t[2]], p[fourth]));
    }
    for (int f : leaves) {
        const Face& face = faces_[f];
        for (const auto& t : face.triangles) {
            if (t[0] == apex || t[1] == apex || t[2] == apex)
                continue;
            const auto orientation =
                CGAL::orientation(p[apex], p[t[0]], p[t[1]], p[t[2]]);
            if (orientation == CGAL::COPLANAR)
                continue;
            if (orientation == CGAL::POSITIVE) {
                out.push_back({{apex, t[0], t[1], t[2]}});
            } else {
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

void SurfaceInsertion::insert(const MeshPolygon& tag,
                              const std::array<Point<3>, 3>& corners) {
    const std::array<ExactPoint, 3> a{
        {ExactPoint(corners[0].value(0), corners[0].value(1), corners[0].value(2)),
         ExactPoint(corners[1].value(0), corners[1].value(1), corners[1].value(2)),
         ExactPoint(corners[2].value(0), corners[2].value(1), corners[2].value(2))}};
    if (CGAL::collinear(a[0], a[1], a[2]))
        return;

    // Candidates: tetrahedra whose closed set meets the closed triangle.
    const Kernel::Triangle_3 triangle(a[0], a[1], a[2]);
    std::array<double, 3> low, high;
    for (local_index_t axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(
            {corners[0].value(axis), corners[1].value(axis), corners[2].value(axis)});
        high[axis] = std::max(
            {corners[0].value(axis), corners[1].value(axis), corners[2].value(axis)});
    }
    absl::flat_hash_set<index_t> seen;
    std::vector<index_t> candidates;
    mesh_.grid.visit(low, high, [&](std::vector<index_t>& bucket) {
        for (index_t t : bucket) {
            if (t >= mesh_.tets.size() || mesh_.dead[t] || !seen.insert(t).second)
                continue;
            const auto& tet = mesh_.tets[t];
            const auto& r = mesh_.rounded;
            bool apart = false;
            for (local_index_t axis = 0; axis < 3 && !apart; ++axis) {
                double lo = r[tet[0]].value(axis), hi = lo;
                for (local_index_t k = 1; k < 4; ++k) {
                    lo = std::min(lo, r[tet[k]].value(axis));
                    hi = std::max(hi, r[tet[k]].value(axis));
                }
                const double margin = 1e-9 * (std::abs(lo) + std::abs(hi)) + 1e-300;
                apart = hi + margin < low[axis] || lo - margin > high[axis];
            }
            if (apart)
                continue;
            const Kernel::Tetrahedron_3 exact_tet(
                mesh_.exact[tet[0]], mesh_.exact[tet[1]], mesh_.exact[tet[2]],
                mesh_.exact[tet[3]]);
            if (CGAL::do_intersect(exact_tet, triangle))
                candidates.push_back(t);
        }
    });
    if (candidates.empty())
        return;
    std::sort(candidates.begin(), candidates.end());

    // Planes: P holds the triangle; Qi holds edge i (see edge_plane), its
    // positive side holding the triangle.
    std::array<PlaneSigns, 4> planes;
    for (int i = 0; i < 4; ++i)
        planes[3].plane = Kernel::Plane_3(a[0], a[1], a[2]);
    const Vector<3> approximate_normal =
        cross(Vector<3>{corners[0], corners[1]}, Vector<3>{corners[0], corners[2]});
    local_index_t axis = 0;
    for (local_index_t k = 1; k < 3; ++k) {
        if (std::abs(approximate_normal.value(k)) >
            std::abs(approximate_normal.value(axis))) {
            axis = k;
        }
    }
    if (CGAL::orientation(a[0], a[1], a[2],
                          a[0] + Kernel::Vector_3(axis == 0, axis == 1, axis == 2)) ==
        CGAL::COPLANAR) {
        // Rounding chose an axis parallel to the plane: take any other one.
        for (local_index_t k = 0; k < 3; ++k) {
            if (CGAL::orientation(a[0], a[1], a[2],
                                  a[0] + Kernel::Vector_3(k == 0, k == 1, k == 2)) !=
                CGAL::COPLANAR) {
                axis = k;
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        Kernel::Plane_3 q = edge_plane(corners[i], corners[j], a[i], a[j], axis);
        if (q.oriented_side(a[k]) == CGAL::ON_NEGATIVE_SIDE)
            q = q.opposite();
        planes[i].plane = q;
    }

    // A cell needs the cut by Qi only where edge i meets it: elsewhere its
    // section by P is wholly inside or outside the triangle along edge i.
    // Testing the candidate tetrahedron instead of the current piece cuts a
    // little more than needed, never less.
    for (index_t t : candidates) {
        const auto& tet = mesh_.tets[t];
        const Kernel::Tetrahedron_3 exact_tet(mesh_.exact[tet[0]], mesh_.exact[tet[1]],
                                              mesh_.exact[tet[2]], mesh_.exact[tet[3]]);
        if (!cell_of_tet_.contains(t))
            add_tet_cell(t);
        std::vector<int> active = pieces_of_tet_.at(t);
        for (int i = 0; i < 3; ++i) {
            if (!CGAL::do_intersect(exact_tet, Kernel::Segment_3(a[i], a[(i + 1) % 3])))
                continue;
            std::vector<int> next;
            for (int cell : active) {
                const auto pieces = split_cell(cell, planes[i]);
                if (pieces[0] >= 0)
                    next.push_back(pieces[0]);
            }
            active = std::move(next);
        }
        for (int cell : active)
            split_cell(cell, planes[3]);
    }

    // Tags: faces lying in P inside the closed prism over the triangle. Only
    // cells cut from the candidates can have such faces.
    absl::flat_hash_set<int> checked;
    for (index_t t : candidates) {
        for (int cell : pieces_of_tet_.at(t)) {
            for (int f : leaf_faces(cells_[cell])) {
                if (!checked.insert(f).second)
                    continue;
                Face& face = faces_[f];
                expand(face);
                bool inside = true;
                for (index_t v : face.cycle) {
                    if (sign(planes[3], v) != 0 || sign(planes[0], v) < 0 ||
                        sign(planes[1], v) < 0 || sign(planes[2], v) < 0) {
                        inside = false;
                        break;
                    }
                }
                if (inside && std::find(face.tags.begin(), face.tags.end(), tag) ==
                                  face.tags.end()) {
                    face.tags.push_back(tag);
                    face.tags_changed = true;
                }
            }
        }
    }
}

void SurfaceInsertion::finish() {
    // Tetrahedra to rebuild: those whose cell was cut or whose facets or
    // edges were split, then every tetrahedron sharing a split facet or a
    // split mesh edge with them.
    absl::flat_hash_set<index_t> region;
    for (const auto& [t, id] : cell_of_tet_) {
        const Cell& cell = cells_[id];
        bool touched = !cell.alive;
        for (int f : cell.faces) {
            touched |= faces_[f].children[0] >= 0 || faces_[f].cycle.size() > 3;
        }
        if (touched)
            region.insert(t);
    }
    std::vector<index_t> extra;
    for (const auto& [key, origin] : old_segment_splits_) {
        const auto& tet = mesh_.tets[origin];
        const bool is_edge = std::count(tet.begin(), tet.end(), key[0]) == 1 &&
                             std::count(tet.begin(), tet.end(), key[1]) == 1;
        if (!is_edge)
            continue;
        for (index_t t : tets_around_edge(origin, key[0], key[1])) {
            if (!cell_of_tet_.contains(t))
                extra.push_back(t);
        }
    }
    for (const auto& [t, id] :
         std::vector<std::pair<index_t, int>>(cell_of_tet_.begin(), cell_of_tet_.end())) {
        for (local_index_t f = 0; f < 4; ++f) {
            const int face = face_of_key_.at(facet_key(mesh_.tets[t], f));
            const index_t other = mesh_.adjacency[t][f];
            if (faces_[face].children[0] >= 0 && other != NO_ID &&
                !cell_of_tet_.contains(other)) {
                extra.push_back(other);
            }
        }
    }
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    for (index_t t : extra) {
        if (cell_of_tet_.contains(t))
            continue;
        add_tet_cell(t);
        region.insert(t);
    }

    // Tags of untouched facets change in place.
    for (auto& face : faces_) {
        if (face.original && face.children[0] < 0 && face.cycle.size() == 3 &&
            face.tags_changed) {
            mesh_.tags[face.key] = face.tags;
        }
    }
    if (region.empty())
        return;

    // Rebuild: tetrahedralise every cell of the region.
    std::vector<std::array<index_t, 4>> new_tets;
    std::vector<index_t> new_origins;
    for (const auto& cell : cells_) {
        if (!cell.alive || !region.contains(cell.origin))
            continue;
        const std::size_t before = new_tets.size();
        tetrahedralize(cell, new_tets);
        new_origins.resize(new_tets.size(), cell.origin);
        (void)before;
    }
    for (const auto& face : faces_) {
        if (face.original && (face.children[0] >= 0 || face.cycle.size() > 3)) {
            mesh_.tags.erase(face.key);
        }
    }
    for (auto& face : faces_) {
        if (face.children[0] >= 0 || face.tags.empty() || !face.triangulated)
            continue;
        for (const auto& t : face.triangles)
            mesh_.tags[key3(t)] = face.tags;
    }

    mesh_.replace_tetrahedra(region, new_tets, new_origins);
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
    for (const auto& point : points) {
        check_finite(point, "ExactTetrahedra::initialize");
        fresh->exact.emplace_back(point.value(0), point.value(1), point.value(2));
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
    fresh->grid.build(fresh->rounded, fresh->tets);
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
const FacetTags* ExactTetrahedra::facet_tags(std::array<index_t, 3> vertices) const {
    auto found = impl_->tags.find(key3(vertices));
    return found == impl_->tags.end() ? nullptr : &found->second;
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

void ExactTetrahedra::insert_surface(const uuid& mesh_id,
                                     absl::Span<const Point<3>> points,
                                     absl::Span<const std::array<index_t, 3>> triangles) {
    for (const auto& point : points)
        check_finite(point, "BackgroundSolidInserter::insert_surface");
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
    const index_t first_new_vertex = static_cast<index_t>(mesh.exact.size());
    SurfaceInsertion insertion(mesh);
    for (index_t t = 0; t < triangles.size(); ++t) {
        const std::array<Point<3>, 3> corners{
            {points[triangles[t][0]], points[triangles[t][1]], points[triangles[t][2]]}};
        const MeshPolygon tag{mesh_id, t};
        mesh.inserted[tag] = corners;
        insertion.insert(tag, corners);
    }
    insertion.finish();
    for (index_t v = first_new_vertex; v < mesh.exact.size(); ++v) {
        mesh.rounded[v] = rounded_point(mesh.exact[v]);
    }
    mesh.compact();
    mesh.grid.build(mesh.rounded, mesh.tets);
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
                if (triangle.has_on(p[tet[local[0]]]) &&
                    triangle.has_on(p[tet[local[1]]]) &&
                    triangle.has_on(p[tet[local[2]]])) {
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
                if (!triangle.has_on(p[v])) {
                    return absl::StrCat("a facet tagged with triangle ", tag.polygon,
                                        " is not inside it");
                }
            }
        }
    }
    return "";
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
