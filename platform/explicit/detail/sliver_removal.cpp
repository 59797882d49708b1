#include "platform/explicit/detail/sliver_removal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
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

enum class Move { none, collapse, flip, relocation, refill };

// Score: of a move, the number of bad tetrahedra it removes less those it
// makes, then the quality of its worst positive new tetrahedron.
struct Score {
    int gain{0};
    double worst{std::numeric_limits<double>::infinity()};
    bool operator>(const Score& other) const {
        return gain != other.gain ? gain > other.gain : worst > other.worst;
    }
};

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

// may_slide_to: a vertex of this kind may go to neighbour w: an interior
// vertex anywhere, a sheet vertex along its sheet, a line vertex along its
// line, a corner nowhere.
bool may_slide_to(const VertexInfo& info, index_t w) {
    const auto holds_w = [w](const std::vector<index_t>& neighbours) {
        return std::find(neighbours.begin(), neighbours.end(), w) != neighbours.end();
    };
    switch (info.kind) {
        case VertexKind::corner:
            return false;
        case VertexKind::sheet:
            return holds_w(info.sheet_neighbours);
        case VertexKind::line:
            return holds_w(info.line_neighbours);
        case VertexKind::interior:
            return true;
    }
    return false;
}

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
        : mesh_(mesh),
          options_(options),
          stars_(mesh.points.size()),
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
        repair(bad, report);
        if (!bad.empty()) {
            // What is left may lie in a layer of tetrahedra flat within
            // rounding on a plane of the grid: put the layer's interior
            // vertices exactly on it, then repair again, now that the
            // layer's tetrahedra are exactly flat and the moves around
            // them see the plane as it is. Should that leave more than
            // before, the mesh goes back to how it was.
            const TaggedTetrahedra saved_mesh = mesh_;
            const auto saved_stars = stars_;
            const auto saved_fixed = fixed_;
            const auto saved_bad = bad;
            const SliverRemovalReport saved_report = report;
            std::vector<index_t> moved;
            for (const index_t t : bad) {
                if (is_bad(t))
                    snap_to_plane(t, moved);
            }
            for (const index_t vertex : moved) {
                for (const index_t s : stars_[vertex]) {
                    if (!is_positive(mesh_.tetrahedra[s]))
                        bad.push_back(s);
                }
            }
            sort_unique(bad);
            if (!moved.empty())
                repair(bad, report);
            if (bad.size() > saved_bad.size()) {
                mesh_ = saved_mesh;
                stars_ = saved_stars;
                fixed_ = saved_fixed;
                bad = saved_bad;
                report = saved_report;
            }
        }
        report.nb_remaining = static_cast<index_t>(bad.size());
        compact();
        return report;
    }

private:
    void repair(std::vector<index_t>& bad, SliverRemovalReport& report) {
        bool progress = true;
        relaxed_ = false;
        while (!bad.empty()) {
            if (!progress) {
                if (relaxed_)
                    break;
                relaxed_ = true;
            } else {
                relaxed_ = false;
            }
            progress = false;
            for (const index_t t : bad) {
                if (!is_bad(t))
                    continue;
                const Move move = remove(t);
                if (move == Move::collapse)
                    ++report.nb_collapses;
                if (move == Move::flip)
                    ++report.nb_flips;
                if (move == Move::relocation)
                    ++report.nb_relocations;
                if (move == Move::refill)
                    ++report.nb_refills;
                progress = progress || move != Move::none;
            }
            bad.insert(bad.end(), made_bad_.begin(), made_bad_.end());
            made_bad_.clear();
            sort_unique(bad);
            bad.erase(std::remove_if(bad.begin(), bad.end(),
                                     [&](index_t t) { return !is_bad(t); }),
                      bad.end());
        }
    }

    // snap_to_plane: when the vertices of t, all interior and free, lie
    // within `tolerance` on a plane of the grid (a coordinate plus or
    // minus another, or one coordinate, constant), that plane's constant
    // is rounded to a unit of the coordinates and the interior free
    // vertices joined to t's by edges and as close to it are moved
    // exactly onto it (one coordinate changed, the change computed
    // exactly). Only interior vertices move, by at most `tolerance`.
    void snap_to_plane(index_t t, std::vector<index_t>& moved) {
        const Tetrahedron tetrahedron = mesh_.tetrahedra[t];
        auto is_free = [&](index_t vertex) {
            return !fixed_[vertex] && info(vertex).kind == VertexKind::interior;
        };
        for (const index_t vertex : tetrahedron) {
            if (!is_free(vertex))
                return;
        }
        struct Form {
            local_index_t kept;
            local_index_t changed;
            double sign;
        };
        static constexpr Form forms[] = {{0, 1, 1},  {0, 1, -1}, {0, 2, 1},  {0, 2, -1},
                                         {1, 2, 1},  {1, 2, -1}, {0, 0, 0}, {1, 1, 0},
                                         {2, 2, 0}};
        for (const Form& form : forms) {
            auto value = [&](const Point<3>& point) {
                return form.sign == 0 ? point.value(form.changed)
                                      : point.value(form.kept) +
                                            form.sign * point.value(form.changed);
            };
            double low = value(mesh_.points[tetrahedron[0]]);
            double high = low;
            double largest = 0;
            for (const index_t vertex : tetrahedron) {
                low = std::min(low, value(mesh_.points[vertex]));
                high = std::max(high, value(mesh_.points[vertex]));
                for (local_index_t k = 0; k < 3; ++k)
                    largest = std::max(largest, std::abs(mesh_.points[vertex].value(k)));
            }
            if (high - low > options_.tolerance || largest == 0)
                continue;
            const double unit =
                std::ldexp(1.0, std::ilogb(largest) + 1 - std::numeric_limits<double>::digits);
            const double constant = std::round((low + high) / 2 / unit) * unit;
            // New coordinate of a vertex, when exact.
            auto snapped = [&](const Point<3>& point, double& result) {
                if (form.sign == 0) {
                    result = constant;
                    return true;
                }
                const double kept = point.value(form.kept);
                const double difference = constant - kept;
                const double back = difference - constant;
                const double error = (constant - (difference - back)) + (-kept - back);
                result = form.sign * difference;
                return error == 0;
            };
            std::vector<index_t> layer(tetrahedron.begin(), tetrahedron.end());
            for (std::size_t i = 0; i < layer.size() && layer.size() < 256; ++i) {
                for (const index_t s : stars_[layer[i]]) {
                    for (const index_t w : mesh_.tetrahedra[s]) {
                        if (std::find(layer.begin(), layer.end(), w) == layer.end() &&
                            std::abs(value(mesh_.points[w]) - constant) <= options_.tolerance &&
                            is_free(w))
                            layer.push_back(w);
                    }
                }
            }
            for (const index_t vertex : layer) {
                auto& point = mesh_.points[vertex];
                double coordinate = 0;
                if (!snapped(point, coordinate) ||
                    std::abs(coordinate - point.value(form.changed)) > options_.tolerance)
                    continue;
                point.set_value(form.changed, coordinate);
                moved.push_back(vertex);
            }
            return;
        }
    }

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
                auto found =
                    std::find_if(around.begin(), around.end(),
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
        std::sort(edge_keys.begin(), edge_keys.end(), [](const auto& x, const auto& y) {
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
            if (a != w &&
                std::find(w_info.line_neighbours.begin(), w_info.line_neighbours.end(),
                          a) != w_info.line_neighbours.end())
                return false;
        }
        return true;
    }

    double distance_to(const Point<3>& point,
                       const std::vector<Triangle<3>>& triangles) const {
        double nearest = std::numeric_limits<double>::infinity();
        for (const auto& triangle : triangles)
            nearest =
                std::min(nearest, std::get<0>(point_triangle_distance(point, triangle)));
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
                    new_triangles.emplace_back(points[w], points[facet.a],
                                               points[facet.b]);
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

    // score: how good a move is, from the tetrahedra it removes and those
    // it makes; nothing when it is not acceptable (see relaxed_).
    template <typename Removed, typename Added>
    std::optional<Score> score(const Removed& removed, const Added& added) const {
        return score_made(nb_bad_among(removed), added, 1);
    }

    template <typename Tetrahedra>
    int nb_bad_among(const Tetrahedra& tetrahedra) const {
        int nb = 0;
        for (const index_t t : tetrahedra)
            nb += is_positive(mesh_.tetrahedra[t]) ? 0 : 1;
        return nb;
    }

    // score_made: the score of a move that removes `nb_removed_bad` bad
    // tetrahedra and makes `added`, read on the points as they are now;
    // nothing when it makes a bad one outside a relaxed pass, or when its
    // gain is below `least_gain`.
    template <typename Added>
    std::optional<Score> score_made(int nb_removed_bad, const Added& added,
                                    int least_gain) const {
        Score result{nb_removed_bad};
        for (const auto& tetrahedron : added) {
            if (is_positive(tetrahedron)) {
                result.worst = std::min(result.worst, quality(tetrahedron));
            } else if (!relaxed_) {
                return std::nullopt;
            } else {
                --result.gain;
            }
        }
        if (result.gain < least_gain)
            return std::nullopt;
        return result;
    }

    // collapse_score: the score of the collapse of v into w, or nothing when
    // it is not allowed.
    std::optional<Score> collapse_score(index_t v, const VertexInfo& v_info,
                                        index_t w) const {
        if (!may_slide_to(v_info, w))
            return std::nullopt;
        std::vector<Tetrahedron> added;
        for (const index_t t : stars_[v]) {
            Tetrahedron moved = mesh_.tetrahedra[t];
            if (holds(moved, w))
                continue;
            std::replace(moved.begin(), moved.end(), v, w);
            added.push_back(moved);
        }
        const auto result = score(stars_[v], added);
        if (!result)
            return std::nullopt;
        if (!keeps_topology(v, v_info, w, info(w)))
            return std::nullopt;
        if (!v_info.constrained.empty() && !sheets_stay_close(v, v_info, w))
            return std::nullopt;
        return result;
    }

    // merge_score: the score of v and w merged at `at` (w moves there, then
    // v collapses into it), or nothing when it is not allowed. Only for an
    // edge no longer than the tolerance; a sheet or line vertex goes to a
    // point of its edge (the caller's choice), so what it lies on moves by
    // less than the edge's length; corners never move.
    std::optional<Score> merge_score(index_t v, const VertexInfo& v_info, index_t w,
                                     const VertexInfo& w_info, const Point<3>& at) {
        if (v_info.kind == VertexKind::corner || w_info.kind == VertexKind::corner)
            return std::nullopt;
        if (vector_between(mesh_.points[v], mesh_.points[w]).length() >
            options_.tolerance)
            return std::nullopt;
        if (!may_slide_to(v_info, w))
            return std::nullopt;
        // w moves only toward a vertex of its own kind: an interior vertex
        // never pulls a sheet or line vertex off it, nor a sheet vertex a
        // line vertex (which may lie on two flat sides at once).
        const bool w_moves = !(at == mesh_.points[w]);
        if (w_moves && w_info.kind != v_info.kind)
            return std::nullopt;
        std::vector<index_t> removed = stars_[v];
        removed.insert(removed.end(), stars_[w].begin(), stars_[w].end());
        sort_unique(removed);
        std::vector<Tetrahedron> added;
        for (const index_t s : removed) {
            Tetrahedron moved = mesh_.tetrahedra[s];
            if (holds(moved, v) && holds(moved, w))
                continue;
            std::replace(moved.begin(), moved.end(), v, w);
            added.push_back(moved);
        }
        const int nb_removed_bad = nb_bad_among(removed);
        const Point<3> old = mesh_.points[w];
        mesh_.points[w] = at;
        // In a relaxed pass a merge may keep the bad count: it removes a
        // vertex all the same.
        std::optional<Score> result = score_made(nb_removed_bad, added, relaxed_ ? 0 : 1);
        if (result && !(keeps_topology(v, v_info, w, w_info) &&
                        (v_info.constrained.empty() || sheets_stay_close(v, v_info, w))))
            result.reset();
        mesh_.points[w] = old;
        return result;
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
                if (!is_positive(tetrahedron))
                    made_bad_.push_back(t);
            }
        }
        stars_[v].clear();
    }

    // tetrahedra_with: the live tetrahedra holding all the given vertices.
    std::vector<index_t> tetrahedra_with(index_t a, index_t b, index_t c = NO_ID) const {
        std::vector<index_t> result;
        for (const index_t t : stars_[a]) {
            const auto& tetrahedron = mesh_.tetrahedra[t];
            if (holds(tetrahedron, b) && (c == NO_ID || holds(tetrahedron, c)))
                result.push_back(t);
        }
        return result;
    }

    bool is_tagged(index_t a, index_t b, index_t c) const {
        return mesh_.facet_tags.contains(sorted_facet(a, b, c));
    }

    // around_edge: the two vertices (x, y) of tetrahedron t other than p
    // and q, ordered so that (x, y, p, q) has the orientation of t.
    std::pair<index_t, index_t> around_edge(index_t t, index_t p, index_t q) const {
        const auto& tetrahedron = mesh_.tetrahedra[t];
        std::array<local_index_t, 4> order{};
        local_index_t nb = 0;
        for (local_index_t k = 0; k < 4; ++k) {
            if (tetrahedron[k] != p && tetrahedron[k] != q)
                order[nb++] = k;
        }
        for (local_index_t k = 0; k < 4; ++k) {
            if (tetrahedron[k] == p)
                order[2] = k;
            if (tetrahedron[k] == q)
                order[3] = k;
        }
        index_t inversions = 0;
        for (local_index_t i = 0; i < 4; ++i) {
            for (local_index_t j = i + 1; j < 4; ++j)
                inversions += order[i] > order[j] ? 1 : 0;
        }
        const index_t x = tetrahedron[order[0]];
        const index_t y = tetrahedron[order[1]];
        return inversions % 2 == 0 ? std::pair{x, y} : std::pair{y, x};
    }

    // Flip: tetrahedra replaced by others filling the same space, with their
    // region.
    struct Flip {
        std::vector<index_t> removed;
        std::vector<Tetrahedron> added;
        index_t region{NO_ID};
    };

    // flip_through_facet: the 2-3 flip of the facet a b c of t, when it is
    // unconstrained and the edge between the two apices does not exist.
    std::optional<Flip> flip_through_facet(index_t t, local_index_t opposite) const {
        const auto& tetrahedron = mesh_.tetrahedra[t];
        const index_t p = tetrahedron[opposite];
        std::array<index_t, 3> facet{};
        local_index_t nb = 0;
        for (local_index_t k = 0; k < 4; ++k) {
            if (k != opposite)
                facet[nb++] = tetrahedron[k];
        }
        if (is_tagged(facet[0], facet[1], facet[2]))
            return std::nullopt;
        const auto sides = tetrahedra_with(facet[0], facet[1], facet[2]);
        if (sides.size() != 2)
            return std::nullopt;
        const index_t other = sides[0] == t ? sides[1] : sides[0];
        if (mesh_.regions[other] != mesh_.regions[t])
            return std::nullopt;
        index_t q = NO_ID;
        for (const index_t vertex : mesh_.tetrahedra[other]) {
            if (!holds(tetrahedron, vertex))
                q = vertex;
        }
        if (!tetrahedra_with(p, q).empty())
            return std::nullopt;
        // With t as (a, b, c, p), each new tetrahedron around the new edge
        // is an edge of a b c in that order, then q, then p.
        Flip flip{{t, other}, {}, mesh_.regions[t]};
        std::array<index_t, 4> ordered{facet[0], facet[1], facet[2], p};
        if (!same_orientation(tetrahedron, ordered))
            std::swap(ordered[0], ordered[1]);
        const index_t a = ordered[0];
        const index_t b = ordered[1];
        const index_t c = ordered[2];
        flip.added = {{a, b, q, p}, {b, c, q, p}, {c, a, q, p}};
        return flip;
    }

    // same_orientation: `ordered` is an even permutation of `tetrahedron`.
    static bool same_orientation(const Tetrahedron& tetrahedron,
                                 const Tetrahedron& ordered) {
        std::array<local_index_t, 4> order{};
        for (local_index_t i = 0; i < 4; ++i) {
            for (local_index_t k = 0; k < 4; ++k) {
                if (tetrahedron[k] == ordered[i])
                    order[i] = k;
            }
        }
        index_t inversions = 0;
        for (local_index_t i = 0; i < 4; ++i) {
            for (local_index_t j = i + 1; j < 4; ++j)
                inversions += order[i] > order[j] ? 1 : 0;
        }
        return inversions % 2 == 0;
    }

    // flip_around_edge: the 3-2 flip (three tetrahedra around the edge) or
    // the 4-4 flips (four; `diagonal` 0 or 1 picks the new edge) of the
    // edge p q, when no facet around it is constrained and the new facet or
    // edge does not exist.
    std::optional<Flip> flip_around_edge(index_t p, index_t q, index_t diagonal) const {
        const auto star = tetrahedra_with(p, q);
        if (star.size() != 3 && star.size() != 4)
            return std::nullopt;
        if (star.size() == 3 && diagonal == 1)
            return std::nullopt;
        const index_t region = mesh_.regions[star[0]];
        absl::InlinedVector<std::pair<index_t, index_t>, 4> ring_edges;
        for (const index_t t : star) {
            if (mesh_.regions[t] != region)
                return std::nullopt;
            const auto edge = around_edge(t, q, p);
            if (is_tagged(p, q, edge.first))
                return std::nullopt;
            ring_edges.push_back(edge);
        }
        // The ring in turning order; it closes (no hull facet at the edge)
        // when each vertex follows exactly one other.
        std::vector<index_t> ring{ring_edges[0].first};
        while (ring.size() <= star.size()) {
            const auto next =
                std::find_if(ring_edges.begin(), ring_edges.end(),
                             [&](const auto& e) { return e.first == ring.back(); });
            if (next == ring_edges.end())
                return std::nullopt;
            ring.push_back(next->second);
            if (ring.back() == ring.front())
                break;
        }
        if (ring.size() != star.size() + 1 || ring.back() != ring.front())
            return std::nullopt;
        ring.pop_back();
        Flip flip{{star.begin(), star.end()}, {}, region};
        if (star.size() == 3) {
            if (!tetrahedra_with(ring[0], ring[1], ring[2]).empty())
                return std::nullopt;
            flip.added = {{ring[0], ring[1], ring[2], p}, {ring[1], ring[0], ring[2], q}};
            return flip;
        }
        const index_t a = ring[diagonal];
        const index_t b = ring[diagonal + 1];
        const index_t c = ring[diagonal + 2];
        const index_t d = ring[(diagonal + 3) % 4];
        if (!tetrahedra_with(a, c).empty())
            return std::nullopt;
        flip.added = {{a, b, c, p}, {b, a, c, q}, {a, c, d, p}, {c, a, d, q}};
        return flip;
    }

    void apply(const Flip& flip) {
        for (const index_t t : flip.removed) {
            for (const index_t vertex : mesh_.tetrahedra[t]) {
                auto& star = stars_[vertex];
                star.erase(std::find(star.begin(), star.end(), t));
            }
            mesh_.tetrahedra[t].fill(NO_ID);
        }
        for (const auto& tetrahedron : flip.added) {
            const auto t = static_cast<index_t>(mesh_.tetrahedra.size());
            mesh_.tetrahedra.push_back(tetrahedron);
            mesh_.regions.push_back(flip.region);
            for (const index_t vertex : tetrahedron)
                stars_[vertex].push_back(t);
            if (!is_positive(tetrahedron))
                made_bad_.push_back(t);
        }
    }

    // remove: the collapse or flip that removes the bad tetrahedron t and
    // whose worst new tetrahedron is the least flat.
    Move remove(index_t t) {
        const Tetrahedron tetrahedron = mesh_.tetrahedra[t];
        std::array<VertexInfo, 4> infos;
        for (local_index_t k = 0; k < 4; ++k)
            infos[k] = info(tetrahedron[k]);
        std::optional<Score> best;
        std::pair<local_index_t, index_t> best_move;
        bool merged = false;
        Point<3> merge_target;
        auto consider = [&](local_index_t k, index_t w) {
            const auto quality = collapse_score(tetrahedron[k], infos[k], w);
            if (quality && (!best || *quality > *best)) {
                best = quality;
                best_move = {k, w};
                merged = false;
            }
        };
        for (local_index_t k = 0; k < 4; ++k) {
            for (local_index_t j = 0; j < 4; ++j) {
                if (j != k)
                    consider(k, tetrahedron[j]);
            }
        }
        for (local_index_t k = 0; k < 4; ++k) {
            for (local_index_t j = 0; j < 4; ++j) {
                if (j == k)
                    continue;
                const index_t v = tetrahedron[k];
                const index_t w = tetrahedron[j];
                std::vector<Point<3>> targets{(mesh_.points[v] + mesh_.points[w]) * 0.5,
                                              mesh_.points[w]};
                if (infos[k].kind == VertexKind::interior &&
                    infos[j].kind == VertexKind::interior && !fixed_[v] && !fixed_[w] &&
                    j > k)
                    merged_places(v, w, targets);
                for (const auto& target : targets) {
                    const auto quality = merge_score(v, infos[k], w, infos[j], target);
                    if (quality && (!best || *quality > *best)) {
                        best = quality;
                        best_move = {k, w};
                        merged = true;
                        merge_target = target;
                    }
                }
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
        std::optional<Score> best_flip;
        Flip chosen;
        auto consider_flip = [&](std::optional<Flip> flip) {
            if (!flip)
                return;
            const auto quality = score(flip->removed, flip->added);
            if (quality && (!best_flip || *quality > *best_flip)) {
                best_flip = quality;
                chosen = std::move(*flip);
            }
        };
        for (local_index_t k = 0; k < 4; ++k)
            consider_flip(flip_through_facet(t, k));
        for (local_index_t i = 0; i < 4; ++i) {
            for (local_index_t j = i + 1; j < 4; ++j) {
                for (const index_t diagonal : {0, 1})
                    consider_flip(
                        flip_around_edge(tetrahedron[i], tetrahedron[j], diagonal));
            }
        }
        std::optional<Score> best_place;
        std::pair<index_t, Point<3>> place;
        for (local_index_t k = 0; k < 4; ++k) {
            if (infos[k].kind != VertexKind::interior)
                continue;
            const index_t v = tetrahedron[k];
            const Point<3> old = mesh_.points[v];
            const int nb_bad = nb_bad_among(stars_[v]);
            std::vector<Tetrahedron> star;
            for (const index_t s : stars_[v])
                star.push_back(mesh_.tetrahedra[s]);
            for (const auto& candidate : places(v)) {
                // The score of the star read with v at the candidate.
                mesh_.points[v] = candidate;
                const std::optional<Score> quality = score_made(nb_bad, star, 1);
                mesh_.points[v] = old;
                if (quality && (!best_place || *quality > *best_place)) {
                    best_place = quality;
                    place = {v, candidate};
                }
            }
        }
        if (best_place && (!best_flip || *best_place > *best_flip) &&
            (!best || *best_place > *best)) {
            mesh_.points[place.first] = place.second;
            for (const index_t s : stars_[place.first]) {
                if (!is_positive(mesh_.tetrahedra[s]))
                    made_bad_.push_back(s);
            }
            return Move::relocation;
        }
        if (best_flip && (!best || *best_flip > *best)) {
            apply(chosen);
            return Move::flip;
        }
        if (!best)
            return refill(t);
        if (merged) {
            const index_t v = tetrahedron[best_move.first];
            const index_t w = best_move.second;
            mesh_.points[w] = merge_target;
            for (const index_t s : stars_[w]) {
                if (!holds(mesh_.tetrahedra[s], v) && !is_positive(mesh_.tetrahedra[s]))
                    made_bad_.push_back(s);
            }
        }
        collapse(tetrahedron[best_move.first], infos[best_move.first], best_move.second);
        return Move::collapse;
    }

    // refill: see the header. The cluster: the interior vertices of t and
    // those joined to them by edges no longer than the tolerance.
    Move refill(index_t t) {
        std::vector<index_t> cluster;
        for (const index_t vertex : mesh_.tetrahedra[t]) {
            if (!fixed_[vertex] && info(vertex).kind == VertexKind::interior)
                cluster.push_back(vertex);
        }
        for (std::size_t i = 0; i < cluster.size(); ++i) {
            const index_t v = cluster[i];
            for (const index_t s : stars_[v]) {
                for (const index_t w : mesh_.tetrahedra[s]) {
                    if (w == v || fixed_[w] ||
                        std::find(cluster.begin(), cluster.end(), w) != cluster.end() ||
                        vector_between(mesh_.points[v], mesh_.points[w]).length() >
                            options_.tolerance ||
                        info(w).kind != VertexKind::interior)
                        continue;
                    cluster.push_back(w);
                }
            }
        }
        // Only a cluster with a short edge is worth the cone from its points.
        bool short_edge = false;
        for (const index_t v : cluster) {
            for (const index_t w : cluster) {
                short_edge = short_edge ||
                             (v != w &&
                              vector_between(mesh_.points[v], mesh_.points[w]).length() <=
                                  options_.tolerance);
            }
        }
        // A vertex of the cluster a short edge away from a vertex outside
        // it: first the cone from the centre of the cluster's ball, as it is.
        bool near_other = false;
        for (const index_t v : cluster) {
            for (const index_t s : stars_[v]) {
                for (const index_t w : mesh_.tetrahedra[s]) {
                    near_other = near_other ||
                                 (std::find(cluster.begin(), cluster.end(), w) ==
                                      cluster.end() &&
                                  vector_between(mesh_.points[v], mesh_.points[w]).length() <=
                                      options_.tolerance);
                }
            }
        }
        if (near_other) {
            std::vector<index_t> ball;
            for (const index_t u : cluster)
                ball.insert(ball.end(), stars_[u].begin(), stars_[u].end());
            if (refill_ball(std::move(ball), {}, 0) == Move::refill)
                return Move::refill;
        }
        if (short_edge) {
            std::vector<index_t> ball;
            std::vector<Point<3>> apexes;
            Point<3> centre;
            for (const index_t v : cluster) {
                ball.insert(ball.end(), stars_[v].begin(), stars_[v].end());
                centre = centre + mesh_.points[v];
                apexes.push_back(mesh_.points[v]);
            }
            apexes.insert(apexes.begin(), centre / static_cast<double>(cluster.size()));
            if (refill_ball(std::move(ball), apexes, 12) == Move::refill)
                return Move::refill;
        }
        return refill_ball({t}, {}, 12);
    }

    // refill_ball: the cone from a new point (the boundary's centre or one
    // of `apexes`) over the boundary of the ball, grown up to `nb_growths`
    // times across the facets that spoil it.
    Move refill_ball(std::vector<index_t> ball, const std::vector<Point<3>>& apexes,
                     int nb_growths) {
        const index_t region = mesh_.regions[ball.front()];
        for (int growth = 0; growth <= nb_growths; ++growth) {
            sort_unique(ball);
            // Boundary facets: (tetrahedron, local vertex opposite); inner
            // facets must be free to go.
            std::vector<std::pair<index_t, local_index_t>> boundary;
            for (const index_t s : ball) {
                if (mesh_.regions[s] != region)
                    return Move::none;
                const auto& tetrahedron = mesh_.tetrahedra[s];
                for (local_index_t k = 0; k < 4; ++k) {
                    const index_t a = tetrahedron[(k + 1) % 4];
                    const index_t b = tetrahedron[(k + 2) % 4];
                    const index_t c = tetrahedron[(k + 3) % 4];
                    const auto sides = tetrahedra_with(a, b, c);
                    const bool inside =
                        sides.size() == 2 &&
                        std::binary_search(ball.begin(), ball.end(),
                                           sides[0] == s ? sides[1] : sides[0]);
                    if (!inside) {
                        boundary.emplace_back(s, k);
                    } else if (is_tagged(a, b, c)) {
                        return Move::none;
                    }
                }
            }
            // The boundary must be a sphere: each edge on two boundary
            // facets, V - E + F = 2.
            std::vector<Edge> edges;
            std::vector<index_t> boundary_vertices;
            for (const auto& [s, k] : boundary) {
                const auto& tetrahedron = mesh_.tetrahedra[s];
                for (local_index_t i = 1; i < 4; ++i) {
                    const index_t a = tetrahedron[(k + i) % 4];
                    const index_t b = tetrahedron[(k + i % 3 + 1) % 4];
                    edges.push_back(sorted_edge(a, b));
                    boundary_vertices.push_back(a);
                }
            }
            std::sort(edges.begin(), edges.end());
            bool manifold = edges.size() % 2 == 0;
            for (std::size_t e = 0; manifold && e < edges.size(); e += 2) {
                manifold = edges[e] == edges[e + 1] &&
                           (e + 2 == edges.size() || edges[e + 2] != edges[e]);
            }
            sort_unique(boundary_vertices);
            if (!manifold ||
                boundary_vertices.size() + boundary.size() != edges.size() / 2 + 2)
                return Move::none;
            for (const index_t s : ball) {
                for (const index_t vertex : mesh_.tetrahedra[s]) {
                    if (fixed_[vertex] &&
                        !std::binary_search(boundary_vertices.begin(),
                                            boundary_vertices.end(), vertex))
                        return Move::none;
                }
            }
            Point<3> centre;
            for (const index_t vertex : boundary_vertices)
                centre = centre + mesh_.points[vertex];
            std::vector<Point<3>> candidates{
                centre / static_cast<double>(boundary_vertices.size())};
            candidates.insert(candidates.end(), apexes.begin(), apexes.end());
            const auto apex = static_cast<index_t>(mesh_.points.size());
            std::vector<index_t> spoiling;
            for (std::size_t c = 0; c < candidates.size(); ++c) {
                mesh_.points.push_back(candidates[c]);
                std::vector<Tetrahedron> cone;
                for (const auto& [s, k] : boundary) {
                    Tetrahedron tetrahedron = mesh_.tetrahedra[s];
                    tetrahedron[k] = apex;
                    if (!is_positive(tetrahedron) && c == (apexes.empty() ? 0 : 1)) {
                        const auto& old = mesh_.tetrahedra[s];
                        for (const index_t side : tetrahedra_with(
                                 old[(k + 1) % 4], old[(k + 2) % 4], old[(k + 3) % 4])) {
                            if (side != s)
                                spoiling.push_back(side);
                        }
                    }
                    cone.push_back(tetrahedron);
                }
                // As for the other moves: no bad tetrahedron made, or in a
                // relaxed pass fewer than the ball held.
                index_t nb_made = 0;
                for (const auto& tetrahedron : cone)
                    nb_made += is_positive(tetrahedron) ? 0 : 1;
                const bool positive =
                    nb_made == 0 ||
                    (relaxed_ && nb_made < static_cast<index_t>(nb_bad_among(ball)));
                if (positive) {
                    stars_.emplace_back();
                    fixed_.push_back(false);
                    apply(Flip{ball, cone, region});
                    return Move::refill;
                }
                mesh_.points.pop_back();
            }
            // Grow across the facets that spoil the cone.
            if (spoiling.empty())
                return Move::none;
            ball.insert(ball.end(), spoiling.begin(), spoiling.end());
        }
        return Move::none;
    }

    // merged_places: where two interior vertices merged into one may go:
    // the centre of their neighbours, and halfway from their midpoint to
    // each neighbour.
    void merged_places(index_t v, index_t w, std::vector<Point<3>>& result) const {
        std::vector<index_t> neighbours;
        for (const index_t u : {v, w}) {
            for (const index_t s : stars_[u]) {
                for (const index_t vertex : mesh_.tetrahedra[s]) {
                    if (vertex != v && vertex != w)
                        neighbours.push_back(vertex);
                }
            }
        }
        sort_unique(neighbours);
        const Point<3> middle = (mesh_.points[v] + mesh_.points[w]) * 0.5;
        Point<3> centre;
        for (const index_t u : neighbours)
            centre = centre + mesh_.points[u];
        result.push_back(centre / static_cast<double>(neighbours.size()));
        for (const index_t u : neighbours)
            result.push_back((middle + mesh_.points[u]) * 0.5);
    }

    // places: where an interior vertex may go: the centre of its
    // neighbours, and the midpoints toward each of them.
    std::vector<Point<3>> places(index_t v) const {
        std::vector<index_t> neighbours;
        for (const index_t s : stars_[v]) {
            for (const index_t vertex : mesh_.tetrahedra[s]) {
                if (vertex != v)
                    neighbours.push_back(vertex);
            }
        }
        sort_unique(neighbours);
        std::vector<Point<3>> result;
        Point<3> centre;
        for (const index_t w : neighbours)
            centre = centre + mesh_.points[w];
        result.push_back(centre / static_cast<double>(neighbours.size()));
        for (const index_t w : neighbours)
            result.push_back((mesh_.points[v] + mesh_.points[w]) * 0.5);
        return result;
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

    // relaxed_: a move may make bad tetrahedra, fewer than it removes
    // (else it makes none).
    bool relaxed_{false};
    // made_bad_: bad tetrahedra made by relaxed moves in the current pass.
    std::vector<index_t> made_bad_;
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
