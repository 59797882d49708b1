#include "platform/explicit/detail/sliver_removal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <optional>
#include <utility>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <absl/container/inlined_vector.h>

#include "platform/geometry/distance.h"
#include "platform/geometry/triangle.h"
#include "platform/geometry/vector.h"

namespace lithra {
namespace detail {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Facet = std::array<index_t, 3>;
using Edge = std::pair<index_t, index_t>;
using Tetrahedron = std::array<index_t, 4>;

// The vertex at infinity joined to the hull, in links; also the region
// beyond the hull in facet keys.
constexpr index_t infinity = NO_ID - 1;

Facet sorted_facet(index_t a, index_t b, index_t c) {
    Facet facet{a, b, c};
    std::sort(facet.begin(), facet.end());
    return facet;
}

Edge sorted_edge(index_t a, index_t b) {
    return a < b ? Edge{a, b} : Edge{b, a};
}

Vector<3> vector_between(const Point<3>& from, const Point<3>& to) {
    return Vector<3>{{to.value(0) - from.value(0), to.value(1) - from.value(1),
                      to.value(2) - from.value(2)}};
}

bool holds(const Tetrahedron& tetrahedron, index_t vertex) {
    return std::find(tetrahedron.begin(), tetrahedron.end(), vertex) != tetrahedron.end();
}

// FacetKey: what a constrained facet belongs to.
struct FacetKey {
    index_t tag{NO_ID};
    index_t low{NO_ID};
    index_t high{NO_ID};
    bool operator==(const FacetKey& other) const {
        return tag == other.tag && low == other.low && high == other.high;
    }
    bool operator<(const FacetKey& other) const {
        return std::tie(tag, low, high) < std::tie(other.tag, other.low, other.high);
    }
};

// ConstrainedFacet: a constrained facet around a vertex, by its two other
// vertices.
struct ConstrainedFacet {
    index_t a;
    index_t b;
    FacetKey key;
    bool tagged;
};

enum class VertexKind { interior, sheet, line, corner };

// VertexInfo: what a vertex lies on, read from its star.
struct VertexInfo {
    VertexKind kind{VertexKind::interior};
    std::vector<ConstrainedFacet> constrained;
    // hull: the two other vertices of each hull facet around the vertex.
    std::vector<Edge> hull;
    // line_neighbours: the other ends of the line edges at the vertex.
    std::vector<index_t> line_neighbours;
    // sheet_neighbours (sheet vertices): the other ends of its sheet edges.
    std::vector<index_t> sheet_neighbours;
};

template <typename T>
std::size_t nb_common(const std::vector<T>& a, const std::vector<T>& b) {
    std::size_t count = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++count;
            ++i;
            ++j;
        }
    }
    return count;
}

template <typename T>
void sort_unique(std::vector<T>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Link: the link of a vertex or an edge as sorted simplices.
struct Link {
    std::vector<index_t> vertices;
    std::vector<Edge> edges;
    std::vector<Facet> triangles;
    void finish() {
        sort_unique(vertices);
        sort_unique(edges);
        sort_unique(triangles);
    }
};

class SliverRemover {
public:
    SliverRemover(TaggedTetrahedra& mesh, const SliverRemovalOptions& options)
        : mesh_(mesh), options_(options), stars_(mesh.points.size()),
          fixed_(mesh.points.size(), false) {
        for (index_t t = 0; t < mesh_.tetrahedra.size(); ++t) {
            for (const index_t vertex : mesh_.tetrahedra[t])
                stars_[vertex].push_back(t);
        }
        for (const index_t vertex : options_.fixed_vertices)
            fixed_.at(vertex) = true;
    }

    SliverRemovalReport run() {
        SliverRemovalReport report;
        std::vector<index_t> bad;
        for (index_t t = 0; t < mesh_.tetrahedra.size(); ++t) {
            if (!is_positive(mesh_.tetrahedra[t]))
                bad.push_back(t);
        }
        report.nb_bad_before = static_cast<index_t>(bad.size());
        bool progress = true;
        while (progress && !bad.empty()) {
            progress = false;
            for (const index_t t : bad) {
                if (is_bad(t) && remove(t)) {
                    ++report.nb_collapses;
                    progress = true;
                }
            }
            bad.erase(std::remove_if(bad.begin(), bad.end(),
                                     [&](index_t t) { return !is_bad(t); }),
                      bad.end());
        }
        report.nb_remaining = static_cast<index_t>(bad.size());
        compact();
        return report;
    }

private:
    Kernel::Point_3 cgal_point(index_t vertex) const {
        const auto& point = mesh_.points[vertex];
        return {point.value(0), point.value(1), point.value(2)};
    }

    bool is_positive(const Tetrahedron& tetrahedron) const {
        return CGAL::orientation(cgal_point(tetrahedron[0]), cgal_point(tetrahedron[1]),
                                 cgal_point(tetrahedron[2]),
                                 cgal_point(tetrahedron[3])) == CGAL::POSITIVE;
    }

    bool is_alive(index_t t) const { return mesh_.tetrahedra[t][0] != NO_ID; }
    bool is_bad(index_t t) const {
        return is_alive(t) && !is_positive(mesh_.tetrahedra[t]);
    }

    // quality: 0 for flat, 1 for the regular tetrahedron: volume over the
    // cube of the longest edge, normalised.
    double quality(const Tetrahedron& tetrahedron) const {
        std::array<Vector<3>, 3> edges;
        double longest = 0;
        for (local_index_t i = 0; i < 4; ++i) {
            for (local_index_t j = i + 1; j < 4; ++j) {
                longest = std::max(longest, vector_between(mesh_.points[tetrahedron[i]],
                                                           mesh_.points[tetrahedron[j]])
                                                .length2());
            }
        }
        for (local_index_t k = 0; k < 3; ++k)
            edges[k] = vector_between(mesh_.points[tetrahedron[0]],
                                      mesh_.points[tetrahedron[k + 1]]);
        const double volume = cross(edges[0], edges[1]).dot(edges[2]) / 6;
        return 6 * std::sqrt(2.0) * volume / (longest * std::sqrt(longest));
    }

    VertexInfo info(index_t vertex) const {
        VertexInfo result;
        // Each facet around the vertex, with the tetrahedra holding it.
        struct Around {
            Facet facet;
            index_t a;
            index_t b;
            absl::InlinedVector<index_t, 2> tetrahedra;
        };
        std::vector<Around> around;
        for (const index_t t : stars_[vertex]) {
            const auto& tetrahedron = mesh_.tetrahedra[t];
            for (local_index_t k = 0; k < 4; ++k) {
                if (tetrahedron[k] == vertex)
                    continue;
                std::array<index_t, 2> others{};
                local_index_t nb = 0;
                for (local_index_t j = 0; j < 4; ++j) {
                    if (j != k && tetrahedron[j] != vertex)
                        others[nb++] = tetrahedron[j];
                }
                const Facet facet = sorted_facet(vertex, others[0], others[1]);
                auto found = std::find_if(around.begin(), around.end(),
                                          [&](const Around& f) { return f.facet == facet; });
                if (found == around.end()) {
                    around.push_back({facet, others[0], others[1], {t}});
                } else {
                    found->tetrahedra.push_back(t);
                }
            }
        }
        for (const auto& facet : around) {
            FacetKey key;
            const auto tag = mesh_.facet_tags.find(facet.facet);
            const bool tagged = tag != mesh_.facet_tags.end();
            if (tagged)
                key.tag = tag->second;
            key.low = mesh_.regions[facet.tetrahedra[0]];
            key.high = facet.tetrahedra.size() > 1 ? mesh_.regions[facet.tetrahedra[1]]
                                                   : infinity;
            if (key.high < key.low)
                std::swap(key.low, key.high);
            if (facet.tetrahedra.size() == 1)
                result.hull.emplace_back(sorted_edge(facet.a, facet.b));
            if (tagged || key.low != key.high)
                result.constrained.push_back({facet.a, facet.b, key, tagged});
        }
        if (fixed_[vertex]) {
            result.kind = VertexKind::corner;
        } else if (result.constrained.empty()) {
            result.kind = VertexKind::interior;
            return result;
        }
        // Keys around each edge from the vertex along constrained facets.
        std::vector<std::pair<index_t, FacetKey>> edge_keys;
        for (const auto& facet : result.constrained) {
            edge_keys.emplace_back(facet.a, facet.key);
            edge_keys.emplace_back(facet.b, facet.key);
        }
        std::sort(edge_keys.begin(), edge_keys.end(),
                  [](const auto& x, const auto& y) {
                      return std::tie(x.first, x.second) < std::tie(y.first, y.second);
                  });
        std::vector<std::vector<FacetKey>> line_signatures;
        bool one_key = true;
        for (std::size_t i = 0; i < edge_keys.size();) {
            std::size_t j = i;
            std::vector<FacetKey> keys;
            while (j < edge_keys.size() && edge_keys[j].first == edge_keys[i].first)
                keys.push_back(edge_keys[j++].second);
            one_key = one_key && keys.front() == result.constrained.front().key &&
                      keys.back() == result.constrained.front().key;
            if (keys.size() == 2 && keys[0] == keys[1]) {
                result.sheet_neighbours.push_back(edge_keys[i].first);
            } else {
                result.line_neighbours.push_back(edge_keys[i].first);
                line_signatures.push_back(std::move(keys));
            }
            i = j;
        }
        if (result.kind == VertexKind::corner)
            return result;
        if (result.line_neighbours.empty() && one_key) {
            result.kind = VertexKind::sheet;
        } else if (result.line_neighbours.size() == 2 &&
                   line_signatures[0] == line_signatures[1]) {
            result.kind = VertexKind::line;
        } else {
            result.kind = VertexKind::corner;
        }
        return result;
    }

    // link: the link of `vertex` (with the vertex at infinity joined to the
    // hull), or with `other` != NO_ID the link of their edge.
    Link link(index_t vertex, const VertexInfo& info, index_t other) const {
        Link result;
        for (const index_t t : stars_[vertex]) {
            const auto& tetrahedron = mesh_.tetrahedra[t];
            if (other != NO_ID && !holds(tetrahedron, other))
                continue;
            absl::InlinedVector<index_t, 3> rest;
            for (const index_t v : tetrahedron) {
                if (v != vertex && v != other)
                    rest.push_back(v);
            }
            for (const index_t v : rest)
                result.vertices.push_back(v);
            if (rest.size() == 3) {
                result.triangles.push_back(sorted_facet(rest[0], rest[1], rest[2]));
                result.edges.push_back(sorted_edge(rest[0], rest[1]));
                result.edges.push_back(sorted_edge(rest[1], rest[2]));
                result.edges.push_back(sorted_edge(rest[0], rest[2]));
            } else {
                result.edges.push_back(sorted_edge(rest[0], rest[1]));
            }
        }
        for (const auto& [a, b] : info.hull) {
            if (other == NO_ID) {
                result.vertices.insert(result.vertices.end(), {a, b, infinity});
                result.triangles.push_back(sorted_facet(a, b, infinity));
                result.edges.push_back(sorted_edge(a, infinity));
                result.edges.push_back(sorted_edge(b, infinity));
            } else if (a == other || b == other) {
                const index_t c = a == other ? b : a;
                result.vertices.insert(result.vertices.end(), {c, infinity});
                result.edges.push_back(sorted_edge(c, infinity));
            }
        }
        result.finish();
        return result;
    }

    // constrained_link: the link of `vertex` among the constrained facets
    // (with `other` != NO_ID, that of their edge: vertices only).
    static Link constrained_link(const VertexInfo& info, index_t other) {
        Link result;
        for (const auto& facet : info.constrained) {
            if (other == NO_ID) {
                result.vertices.insert(result.vertices.end(), {facet.a, facet.b});
                result.edges.push_back(sorted_edge(facet.a, facet.b));
            } else if (facet.a == other || facet.b == other) {
                result.vertices.push_back(facet.a == other ? facet.b : facet.a);
            }
        }
        result.finish();
        return result;
    }

    bool keeps_topology(index_t v, const VertexInfo& v_info, index_t w,
                        const VertexInfo& w_info) const {
        const Link lv = link(v, v_info, NO_ID);
        const Link lw = link(w, w_info, NO_ID);
        const Link lvw = link(v, v_info, w);
        if (nb_common(lv.vertices, lw.vertices) != lvw.vertices.size() ||
            nb_common(lv.edges, lw.edges) != lvw.edges.size() ||
            nb_common(lv.triangles, lw.triangles) != 0)
            return false;
        if (!v_info.constrained.empty() && !w_info.constrained.empty()) {
            const Link cv = constrained_link(v_info, NO_ID);
            const Link cw = constrained_link(w_info, NO_ID);
            const Link cvw = constrained_link(v_info, w);
            if (nb_common(cv.vertices, cw.vertices) != cvw.vertices.size() ||
                nb_common(cv.edges, cw.edges) != 0)
                return false;
        }
        for (const index_t a : v_info.line_neighbours) {
            if (a != w && std::find(w_info.line_neighbours.begin(),
                                    w_info.line_neighbours.end(),
                                    a) != w_info.line_neighbours.end())
                return false;
        }
        return true;
    }

    double distance_to(const Point<3>& point, const std::vector<Triangle<3>>& triangles) const {
        double nearest = std::numeric_limits<double>::infinity();
        for (const auto& triangle : triangles)
            nearest = std::min(nearest, std::get<0>(point_triangle_distance(point, triangle)));
        return nearest;
    }

    // sheets_stay_close: each sheet around v within the tolerance of where it
    // was once v goes to w.
    bool sheets_stay_close(index_t v, const VertexInfo& info, index_t w) const {
        std::vector<FacetKey> keys;
        for (const auto& facet : info.constrained)
            keys.push_back(facet.key);
        sort_unique(keys);
        const auto& points = mesh_.points;
        for (const auto& key : keys) {
            std::vector<Triangle<3>> old_triangles;
            std::vector<Triangle<3>> new_triangles;
            for (const auto& facet : info.constrained) {
                if (!(facet.key == key))
                    continue;
                old_triangles.emplace_back(points[v], points[facet.a], points[facet.b]);
                if (facet.a != w && facet.b != w)
                    new_triangles.emplace_back(points[w], points[facet.a], points[facet.b]);
            }
            if (new_triangles.empty())
                continue;
            if (distance_to(points[v], new_triangles) > options_.tolerance)
                return false;
            for (const auto& triangle : new_triangles) {
                const auto& p0 = triangle.vertex(0);
                const auto& p1 = triangle.vertex(1);
                const auto& p2 = triangle.vertex(2);
                const std::array<Point<3>, 4> samples{
                    Point<3>{{(p0.value(0) + p1.value(0) + p2.value(0)) / 3,
                              (p0.value(1) + p1.value(1) + p2.value(1)) / 3,
                              (p0.value(2) + p1.value(2) + p2.value(2)) / 3}},
                    (p0 + p1) * 0.5, (p1 + p2) * 0.5, (p2 + p0) * 0.5};
                for (const auto& sample : samples) {
                    if (distance_to(sample, old_triangles) > options_.tolerance)
                        return false;
                }
            }
        }
        return true;
    }

    // collapse_quality: the quality of the worst tetrahedron the collapse of
    // v into w would make, or nothing when the collapse is not allowed.
    std::optional<double> collapse_quality(index_t v, const VertexInfo& v_info,
                                           index_t w) const {
        switch (v_info.kind) {
        case VertexKind::corner:
            return std::nullopt;
        case VertexKind::sheet:
            if (std::find(v_info.sheet_neighbours.begin(), v_info.sheet_neighbours.end(),
                          w) == v_info.sheet_neighbours.end())
                return std::nullopt;
            break;
        case VertexKind::line:
            if (std::find(v_info.line_neighbours.begin(), v_info.line_neighbours.end(),
                          w) == v_info.line_neighbours.end())
                return std::nullopt;
            break;
        case VertexKind::interior:
            break;
        }
        double worst = std::numeric_limits<double>::infinity();
        for (const index_t t : stars_[v]) {
            Tetrahedron moved = mesh_.tetrahedra[t];
            if (holds(moved, w))
                continue;
            std::replace(moved.begin(), moved.end(), v, w);
            if (!is_positive(moved))
                return std::nullopt;
            worst = std::min(worst, quality(moved));
        }
        if (!keeps_topology(v, v_info, w, info(w)))
            return std::nullopt;
        if (!v_info.constrained.empty() && !sheets_stay_close(v, v_info, w))
            return std::nullopt;
        return worst;
    }

    void collapse(index_t v, const VertexInfo& v_info, index_t w) {
        for (const auto& facet : v_info.constrained) {
            if (!facet.tagged)
                continue;
            const auto found = mesh_.facet_tags.find(sorted_facet(v, facet.a, facet.b));
            const index_t tag = found->second;
            mesh_.facet_tags.erase(found);
            if (facet.a != w && facet.b != w)
                mesh_.facet_tags[sorted_facet(w, facet.a, facet.b)] = tag;
        }
        for (const index_t t : stars_[v]) {
            auto& tetrahedron = mesh_.tetrahedra[t];
            if (holds(tetrahedron, w)) {
                for (const index_t vertex : tetrahedron) {
                    if (vertex == v)
                        continue;
                    auto& star = stars_[vertex];
                    star.erase(std::find(star.begin(), star.end(), t));
                }
                tetrahedron.fill(NO_ID);
            } else {
                std::replace(tetrahedron.begin(), tetrahedron.end(), v, w);
                stars_[w].push_back(t);
            }
        }
        stars_[v].clear();
    }

    // remove: collapses one edge that removes the bad tetrahedron t.
    bool remove(index_t t) {
        const Tetrahedron tetrahedron = mesh_.tetrahedra[t];
        std::array<VertexInfo, 4> infos;
        for (local_index_t k = 0; k < 4; ++k)
            infos[k] = info(tetrahedron[k]);
        std::optional<double> best;
        std::pair<local_index_t, index_t> best_move;
        auto consider = [&](local_index_t k, index_t w) {
            const auto quality = collapse_quality(tetrahedron[k], infos[k], w);
            if (quality && (!best || *quality > *best)) {
                best = quality;
                best_move = {k, w};
            }
        };
        for (local_index_t k = 0; k < 4; ++k) {
            for (local_index_t j = 0; j < 4; ++j) {
                if (j != k)
                    consider(k, tetrahedron[j]);
            }
        }
        if (!best) {
            for (local_index_t k = 0; k < 4; ++k) {
                if (infos[k].kind == VertexKind::corner)
                    continue;
                std::vector<index_t> neighbours;
                for (const index_t s : stars_[tetrahedron[k]]) {
                    for (const index_t vertex : mesh_.tetrahedra[s]) {
                        if (!holds(tetrahedron, vertex))
                            neighbours.push_back(vertex);
                    }
                }
                sort_unique(neighbours);
                for (const index_t w : neighbours)
                    consider(k, w);
            }
        }
        if (!best)
            return false;
        collapse(tetrahedron[best_move.first], infos[best_move.first], best_move.second);
        return true;
    }

    void compact() {
        index_t kept = 0;
        for (index_t t = 0; t < mesh_.tetrahedra.size(); ++t) {
            if (!is_alive(t))
                continue;
            mesh_.tetrahedra[kept] = mesh_.tetrahedra[t];
            mesh_.regions[kept] = mesh_.regions[t];
            ++kept;
        }
        mesh_.tetrahedra.resize(kept);
        mesh_.regions.resize(kept);
    }

    TaggedTetrahedra& mesh_;
    const SliverRemovalOptions& options_;
    std::vector<std::vector<index_t>> stars_;
    std::vector<bool> fixed_;
};

}  // namespace

SliverRemovalReport remove_slivers(TaggedTetrahedra& mesh,
                                   const SliverRemovalOptions& options) {
    return SliverRemover{mesh, options}.run();
}

}  // namespace detail
}  // namespace lithra
