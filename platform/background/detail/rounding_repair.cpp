#include "platform/background/detail/rounding_repair.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>

#include <absl/container/flat_hash_set.h>

#include "platform/background/detail/double_orientation.h"

namespace lithra {
namespace detail {
namespace {

// shifted: p moved by d[axis] * 2^k units in the last place of each of its
// coordinates.
Point<3> shifted(const Point<3>& p, const std::array<int, 3>& d, int k) {
    Point<3> q = p;
    for (local_index_t axis = 0; axis < 3; ++axis) {
        if (d[axis] == 0)
            continue;
        const double c = p.value(axis);
        const double ulp =
            std::nextafter(std::abs(c), std::numeric_limits<double>::infinity()) - std::abs(c);
        q.set_value(axis, c + d[axis] * std::ldexp(ulp, k));
    }
    return q;
}

// Moves go up to 2^kLargestStep units in the last place of a coordinate,
// well inside the relative margin of the kernel's bounding-box filters.
constexpr int kLargestStep = 20;
constexpr int kNbPasses = 4;
// Vertices closer than 2^kClusterStep units in the last place of the mesh's
// largest coordinate form a cluster; a cluster spreads by at most
// 2^kLargestStep such units.
constexpr int kClusterStep = 12;
constexpr std::size_t kLargestCluster = 64;
// Edges no longer than 2^kShortestStep such units have no double point
// strictly between their ends on some axis: their clusters are spread too.
constexpr int kShortestStep = 1;
// Tries of a pair of neighbours at each length, for what nothing else
// repairs.
constexpr int kNbShakes = 256;
constexpr std::size_t kLargestShakenStar = 64;
// Shaking is the last resort for a handful of tetrahedra: each costs up to
// tens of thousands of tries. A call that leaves more (cuts of many nearly
// coplanar triangles) leaves them all to a pass that may change the
// topology, as the explicit modeler's is.
constexpr std::size_t kMostShakenTetrahedra = 16;

// is_short: the points are within `length` of each other along every axis.
bool is_short(const Point<3>& p, const Point<3>& q, double length) {
    for (local_index_t axis = 0; axis < 3; ++axis) {
        if (std::abs(p.value(axis) - q.value(axis)) > length)
            return false;
    }
    return true;
}

bool positive_on(const std::array<index_t, 4>& tet, absl::Span<const Point<3>> points,
                 const absl::flat_hash_map<index_t, Point<3>>& moved) {
    auto point = [&](index_t w) -> const Point<3>& {
        const auto found = moved.find(w);
        return found == moved.end() ? points[w] : found->second;
    };
    return orientation_sign(point(tet[0]), point(tet[1]), point(tet[2]), point(tet[3])) > 0;
}

}  // namespace

void RoundingRepair::repair(absl::Span<Point<3>> points,
                            absl::Span<const std::array<index_t, 4>> tetrahedra,
                            index_t first_new_tetrahedron, index_t first_new_vertex,
                            const std::function<bool(index_t, local_index_t)>& is_exact,
                            const ExactOffset& exact_offset) {
    moved_.clear();
    remaining_ = 0;
    if (!started_) {
        started_ = true;
        for (const auto& point : points)
            box_.add_point(point);
        first_new_tetrahedron = 0;
        first_new_vertex = 0;
    }
    std::vector<index_t> coincident;
    for (index_t v = std::min(nb_indexed_, first_new_vertex);
         v < static_cast<index_t>(points.size()); ++v) {
        const auto [found, inserted] = at_.emplace(points[v], v);
        if (!inserted && found->second != v)
            coincident.push_back(v);
    }
    nb_indexed_ = static_cast<index_t>(points.size());
    moved_at_.resize(points.size(), 0);
    // Exact coordinates are kept while other moves can repair; then only
    // those on the first mesh's box are.
    bool strict = true;
    auto pinned = [&](index_t v, local_index_t axis) {
        if (strict)
            return is_exact(v, axis);
        return on_box(points[v].value(axis), axis);
    };

    auto positive_with = [&](const std::array<index_t, 4>& tet, index_t v,
                             const Point<3>& at) {
        auto point = [&](index_t w) -> const Point<3>& { return w == v ? at : points[w]; };
        return orientation_sign(point(tet[0]), point(tet[1]), point(tet[2]), point(tet[3])) > 0;
    };
    auto positive = [&](const std::array<index_t, 4>& tet) {
        return positive_with(tet, NO_ID, Point<3>{});
    };
    std::vector<index_t> bad;
    for (index_t t = first_new_tetrahedron; t < tetrahedra.size(); ++t) {
        if (!positive(tetrahedra[t]))
            bad.push_back(t);
    }
    // Edges too short for a point between their ends: the exact points are
    // a few units in the last place apart (see spread_clusters).
    std::vector<index_t> crowded;
    if (exact_offset) {
        const double tiny = std::ldexp(unit_length(), kShortestStep);
        for (index_t t = first_new_tetrahedron; t < tetrahedra.size(); ++t) {
            const auto& tet = tetrahedra[t];
            bool found = false;
            for (local_index_t i = 0; i < 4 && !found; ++i) {
                for (local_index_t j = i + 1; j < 4 && !found; ++j)
                    found = is_short(points[tet[i]], points[tet[j]], tiny);
            }
            if (found)
                crowded.push_back(t);
        }
    }
    if (bad.empty() && coincident.empty() && crowded.empty())
        return;

    // The tetrahedra around each vertex that may move.
    std::vector<char> wanted(points.size(), 0);
    for (index_t t : bad) {
        for (index_t v : tetrahedra[t])
            wanted[v] = 1;
    }
    for (index_t v : coincident)
        wanted[v] = 1;
    absl::flat_hash_map<index_t, std::vector<index_t>> star;
    for (index_t t = 0; t < tetrahedra.size(); ++t) {
        for (index_t v : tetrahedra[t]) {
            if (wanted[v])
                star[v].push_back(t);
        }
    }

    // try_move moves v to the first nearby position, in growing steps, where
    // no positive tetrahedron of its star stops being positive, fewer are
    // not positive than before (or as few, for a coincident vertex), and no
    // vertex sits.
    auto try_move_once = [&](index_t v, bool is_coincident, bool thorough) {
        const Point<3> p = points[v];
        // The star, its flat or inverted tetrahedra first: a candidate that
        // leaves them all as they are is refused before the others are
        // looked at.
        std::vector<index_t> around = star[v];
        std::vector<char> was_positive(around.size());
        for (std::size_t i = 0; i < around.size(); ++i)
            was_positive[i] = positive(tetrahedra[around[i]]);
        {
            std::vector<std::size_t> order(around.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::stable_partition(order.begin(), order.end(),
                                  [&](std::size_t i) { return !was_positive[i]; });
            std::vector<index_t> sorted(around.size());
            std::vector<char> sorted_positive(around.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                sorted[i] = around[order[i]];
                sorted_positive[i] = was_positive[order[i]];
            }
            around.swap(sorted);
            was_positive.swap(sorted_positive);
        }
        index_t nb_bad = 0;
        // Direction that grows the volumes of the star's bad tetrahedra: the
        // sum of the gradients of their volumes with respect to v.
        std::array<double, 3> gradient{{0, 0, 0}};
        for (std::size_t a = 0; a < around.size(); ++a) {
            if (was_positive[a])
                continue;
            const auto& tet = tetrahedra[around[a]];
            ++nb_bad;
            // An even permutation putting v first: (v, x, y, z).
            const local_index_t i = static_cast<local_index_t>(
                std::find(tet.begin(), tet.end(), v) - tet.begin());
            static constexpr std::array<std::array<local_index_t, 3>, 4> rest{
                {{{1, 2, 3}}, {{0, 3, 2}}, {{0, 1, 3}}, {{0, 2, 1}}}};
            const Point<3>& x = points[tet[rest[i][0]]];
            const Point<3>& y = points[tet[rest[i][1]]];
            const Point<3>& z = points[tet[rest[i][2]]];
            // det(x - v, y - x, z - x) decreases along (y - x) x (z - x).
            const auto u = y - x;
            const auto w = z - x;
            gradient[0] -= u.value(1) * w.value(2) - u.value(2) * w.value(1);
            gradient[1] -= u.value(2) * w.value(0) - u.value(0) * w.value(2);
            gradient[2] -= u.value(0) * w.value(1) - u.value(1) * w.value(0);
        }
        if (nb_bad == 0 && !is_coincident)
            return true;
        std::array<bool, 3> free;
        for (local_index_t axis = 0; axis < 3; ++axis)
            free[axis] = !pinned(v, axis);
        // Directions: the gradient's signs, then each free axis both ways.
        std::vector<std::array<int, 3>> directions;
        std::array<int, 3> along{{0, 0, 0}};
        for (local_index_t axis = 0; axis < 3; ++axis) {
            if (free[axis])
                along[axis] = gradient[axis] > 0 ? 1 : gradient[axis] < 0 ? -1 : 0;
        }
        if (along != std::array<int, 3>{{0, 0, 0}})
            directions.push_back(along);
        for (local_index_t axis = 0; axis < 3; ++axis) {
            if (!free[axis])
                continue;
            for (int sign : {1, -1}) {
                std::array<int, 3> d{{0, 0, 0}};
                d[axis] = sign;
                directions.push_back(d);
            }
        }
        if (thorough) {
            // Every other combination of the free axes' signs.
            for (int code = 0; code < 27; ++code) {
                std::array<int, 3> d{{code % 3 - 1, code / 3 % 3 - 1, code / 9 - 1}};
                int nb_axes = 0;
                bool allowed = true;
                for (local_index_t axis = 0; axis < 3; ++axis) {
                    nb_axes += d[axis] != 0;
                    allowed = allowed && (free[axis] || d[axis] == 0);
                }
                if (allowed && nb_axes > 1 && d != along)
                    directions.push_back(d);
            }
        }
        for (int k = 0; k <= kLargestStep; ++k) {
            for (const auto& d : directions) {
                const Point<3> q = shifted(p, d, k);
                if (at_.contains(q))
                    continue;
                // Bad tetrahedra first (see above); then no positive one may
                // turn bad.
                index_t nb_bad_after = 0;
                for (std::size_t a = 0; a < nb_bad; ++a)
                    nb_bad_after += !positive_with(tetrahedra[around[a]], v, q);
                if (nb_bad_after == nb_bad && !is_coincident)
                    continue;
                bool kept = true;
                for (std::size_t a = nb_bad; a < around.size() && kept; ++a)
                    kept = positive_with(tetrahedra[around[a]], v, q);
                if (!kept)
                    continue;
                leave_position(points, v);
                take_position(points, v, q);
                return true;
            }
        }
        return false;
    };

    // Searches that failed, and when: a vertex whose star has not changed
    // since is not searched again (within one stage, whose pinned
    // coordinates stay).
    absl::flat_hash_map<std::pair<index_t, bool>, std::uint64_t> failed_moves;
    absl::flat_hash_map<std::pair<index_t, index_t>, std::uint64_t> failed_pairs;
    auto try_move = [&](index_t v, bool is_coincident, bool thorough) {
        if (!is_coincident) {
            const auto found = failed_moves.find(std::make_pair(v, thorough));
            if (found != failed_moves.end() && unchanged_since(tetrahedra, star[v], found->second))
                return false;
            if (!try_move_once(v, false, thorough)) {
                failed_moves[std::make_pair(v, thorough)] = nb_moves_;
                return false;
            }
            return true;
        }
        return try_move_once(v, true, thorough);
    };

    // try_move_pair moves v and w by the same steps in units in the last
    // place of their own coordinates, for a tetrahedron that no single move
    // repairs (two vertices of a thin one both a few ulps off).
    auto try_move_pair_once = [&](index_t v, index_t w) {
        const Point<3> pv = points[v], pw = points[w];
        std::vector<index_t> around = star[v];
        around.insert(around.end(), star[w].begin(), star[w].end());
        std::sort(around.begin(), around.end());
        around.erase(std::unique(around.begin(), around.end()), around.end());
        // The bad tetrahedra first, as for single moves.
        std::stable_partition(around.begin(), around.end(),
                              [&](index_t t) { return !positive(tetrahedra[t]); });
        index_t nb_bad = 0;
        while (nb_bad < around.size() && !positive(tetrahedra[around[nb_bad]]))
            ++nb_bad;

        std::array<bool, 3> free;
        for (local_index_t axis = 0; axis < 3; ++axis)
            free[axis] = !pinned(v, axis) && !pinned(w, axis);
        for (int k = 0; k <= kLargestStep; ++k) {
            for (int code = 0; code < 27; ++code) {
                const std::array<int, 3> d{{code % 3 - 1, code / 3 % 3 - 1, code / 9 - 1}};
                bool allowed = d != std::array<int, 3>{{0, 0, 0}};
                for (local_index_t axis = 0; axis < 3; ++axis)
                    allowed = allowed && (d[axis] == 0 || free[axis]);
                if (!allowed)
                    continue;
                const Point<3> qv = shifted(pv, d, k), qw = shifted(pw, d, k);
                if (at_.contains(qv) || at_.contains(qw) || qv == qw)
                    continue;
                auto positive_after = [&](index_t t) {
                    const auto& tet = tetrahedra[t];
                    auto point = [&](index_t x) -> const Point<3>& {
                        return x == v ? qv : x == w ? qw : points[x];
                    };
                    return orientation_sign(point(tet[0]), point(tet[1]), point(tet[2]),
                                            point(tet[3])) > 0;
                };
                index_t nb_bad_after = 0;
                for (std::size_t a = 0; a < nb_bad; ++a)
                    nb_bad_after += !positive_after(around[a]);
                if (nb_bad_after >= nb_bad)
                    continue;
                bool kept = true;
                for (std::size_t a = nb_bad; a < around.size() && kept; ++a)
                    kept = positive_after(around[a]);
                if (!kept)
                    continue;
                leave_position(points, v);
                take_position(points, v, qv);
                leave_position(points, w);
                take_position(points, w, qw);
                return true;
            }
        }
        return false;
    };

    auto try_move_pair = [&](index_t v, index_t w) {
        const auto key = std::make_pair(v, w);
        const auto found = failed_pairs.find(key);
        if (found != failed_pairs.end() && unchanged_since(tetrahedra, star[v], found->second) &&
            unchanged_since(tetrahedra, star[w], found->second))
            return false;
        if (!try_move_pair_once(v, w)) {
            failed_pairs[key] = nb_moves_;
            return false;
        }
        return true;
    };

    auto is_coincident = [&](index_t v) {
        auto found = at_.find(points[v]);
        return found == at_.end() || found->second != v;
    };
    auto run_moves = [&](bool stage) {
        strict = stage;
        failed_moves.clear();
        failed_pairs.clear();
        for (index_t v : coincident) {
            if (is_coincident(v))
                try_move(v, true, true);
        }
        // The gradient's direction and the axes first; every combination
        // of axes for what they leave; then two vertices together.
        for (int pass = 0; pass < kNbPasses; ++pass) {
            bool changed = false;
            for (index_t t : bad) {
                const auto& tet = tetrahedra[t];
                if (positive(tet))
                    continue;
                // The newest vertices first: the exact cuts made them.
                std::array<index_t, 4> order = tet;
                std::sort(order.begin(), order.end(), std::greater<index_t>());
                for (index_t v : order) {
                    if (try_move(v, false, pass > 0) && positive(tet)) {
                        changed = true;
                        break;
                    }
                }
            }
            if (!changed && pass > 0)
                break;
        }
        for (index_t t : bad) {
            const auto& tet = tetrahedra[t];
            for (local_index_t i = 0; i < 4 && !positive(tet); ++i) {
                for (local_index_t j = i + 1; j < 4 && !positive(tet); ++j)
                    try_move_pair(tet[i], tet[j]);
            }
        }
    };
    run_moves(true);
    run_moves(false);
    if (exact_offset) {
        crowded.insert(crowded.end(), bad.begin(), bad.end());
        std::sort(crowded.begin(), crowded.end());
        crowded.erase(std::unique(crowded.begin(), crowded.end()), crowded.end());
        spread_clusters(points, tetrahedra, crowded, first_new_tetrahedron, first_new_vertex,
                        is_exact, exact_offset);
        // A spread cluster leaves room to move a vertex of what it did not
        // repair.
        run_moves(false);
        // What is left: a vertex of the tetrahedron with one of its
        // neighbours (see shake_pairs).
        std::vector<index_t> left;
        for (index_t t : bad) {
            if (!positive(tetrahedra[t]))
                left.push_back(t);
        }
        if (!left.empty() && left.size() <= kMostShakenTetrahedra)
            shake_pairs(points, tetrahedra, left, is_exact);
    }
    for (index_t t : bad)
        remaining_ += !positive(tetrahedra[t]);
    for (index_t v : coincident)
        remaining_ += is_coincident(v);
    std::sort(moved_.begin(), moved_.end());
    moved_.erase(std::unique(moved_.begin(), moved_.end()), moved_.end());
}

void RoundingRepair::spread_clusters(
    absl::Span<Point<3>> points, absl::Span<const std::array<index_t, 4>> tetrahedra,
    const std::vector<index_t>& bad, index_t first_new_tetrahedron, index_t first_new_vertex,
    const std::function<bool(index_t, local_index_t)>& is_exact,
    const ExactOffset& exact_offset) {
    auto positive = [&](const std::array<index_t, 4>& tet) {
        return positive_on(tet, points, {});
    };
    const double unit = unit_length();
    const double close = std::ldexp(unit, kClusterStep);
    const double tiny = std::ldexp(unit, kShortestStep);
    const double farthest = farthest_move();
    // nb_short: the edges of the tetrahedron too short for a point between
    // their ends, on the given points.
    auto nb_short = [&](const std::array<index_t, 4>& tet,
                        const absl::flat_hash_map<index_t, Point<3>>& moved) {
        auto point = [&](index_t w) -> const Point<3>& {
            const auto found = moved.find(w);
            return found == moved.end() ? points[w] : found->second;
        };
        index_t nb = 0;
        for (local_index_t i = 0; i < 4; ++i) {
            for (local_index_t j = i + 1; j < 4; ++j)
                nb += is_short(point(tet[i]), point(tet[j]), tiny);
        }
        return nb;
    };
    auto needs_spread = [&](const std::array<index_t, 4>& tet) {
        return !positive(tet) || nb_short(tet, {}) > 0;
    };
    std::vector<index_t> left;
    for (index_t t : bad) {
        if (needs_spread(tetrahedra[t]))
            left.push_back(t);
    }
    if (left.empty())
        return;

    // The new tetrahedra around each vertex: all the tetrahedra around a new
    // vertex, which is the only kind a spread moves (older vertices are kept
    // where earlier calls left them).
    std::vector<index_t> star_begin(points.size() + 1, 0);
    for (index_t t = first_new_tetrahedron; t < tetrahedra.size(); ++t) {
        for (index_t v : tetrahedra[t])
            ++star_begin[v + 1];
    }
    for (std::size_t v = 0; v < points.size(); ++v)
        star_begin[v + 1] += star_begin[v];
    std::vector<index_t> star_tets(star_begin.back());
    {
        std::vector<index_t> next(star_begin.begin(), star_begin.end() - 1);
        for (index_t t = first_new_tetrahedron; t < tetrahedra.size(); ++t) {
            for (index_t v : tetrahedra[t])
                star_tets[next[v]++] = t;
        }
    }
    auto star_of = [&](index_t v) {
        return absl::MakeConstSpan(star_tets.data() + star_begin[v],
                                   star_begin[v + 1] - star_begin[v]);
    };
    auto is_close = [&](index_t v, index_t w) { return is_short(points[v], points[w], close); };

    // cluster_of: the vertices joined to v by a chain of close edges (none
    // when there are too many), found layer by layer so that each layer's
    // stars take one pass over the tetrahedra.
    auto cluster_of = [&](index_t v) {
        std::vector<index_t> cluster{v};
        std::size_t layer_begin = 0;
        while (layer_begin < cluster.size()) {
            const std::size_t layer_end = cluster.size();
            for (std::size_t i = layer_begin; i < layer_end; ++i) {
                for (index_t t : star_of(cluster[i])) {
                    for (index_t w : tetrahedra[t]) {
                        if (is_close(cluster[i], w) &&
                            std::find(cluster.begin(), cluster.end(), w) == cluster.end())
                            cluster.push_back(w);
                    }
                }
            }
            if (cluster.size() > kLargestCluster)
                return std::vector<index_t>{};
            layer_begin = layer_end;
        }
        return cluster;
    };

    // try_spread: the clusters of the tetrahedron's vertices are scaled about
    // a centre of their own, in their exact shape: each vertex goes to
    // centre + 2^k (exact point - centre), for the smallest k that leaves no
    // tetrahedron around them flat or inverted.
    absl::flat_hash_map<std::vector<index_t>, std::uint64_t> failed_spreads;
    auto try_spread = [&](const std::array<index_t, 4>& tet) {
        std::vector<std::vector<index_t>> clusters;
        for (index_t v : tet) {
            bool known = false;
            for (const auto& cluster : clusters)
                known = known || std::find(cluster.begin(), cluster.end(), v) != cluster.end();
            if (known)
                continue;
            auto cluster = cluster_of(v);
            if (cluster.size() > 1)
                clusters.push_back(std::move(cluster));
        }
        if (clusters.empty())
            return false;
        // The centre of a cluster is one of its vertices, whose exact point
        // the other vertices keep their exact offsets from: older vertices
        // first (they stay), then those on the most exact coordinates (they
        // lie on the planes the cluster gathers around), then the older
        // ones.
        for (auto& cluster : clusters) {
            std::vector<std::pair<int, index_t>> ranked;
            for (index_t v : cluster) {
                int nb = v < first_new_vertex ? 4 : 0;
                for (local_index_t axis = 0; axis < 3; ++axis)
                    nb += is_exact(v, axis);
                ranked.emplace_back(-nb, v);
            }
            std::sort(ranked.begin(), ranked.end());
            for (std::size_t i = 0; i < ranked.size(); ++i)
                cluster[i] = ranked[i].second;
        }
        std::vector<index_t> vertices;
        for (const auto& cluster : clusters)
            vertices.insert(vertices.end(), cluster.begin(), cluster.end());
        std::vector<index_t> around;
        for (index_t v : vertices) {
            const auto tets = star_of(v);
            around.insert(around.end(), tets.begin(), tets.end());
        }
        std::sort(around.begin(), around.end());
        around.erase(std::unique(around.begin(), around.end()), around.end());
        // The same clusters in the same surroundings fail again.
        std::vector<index_t> key = vertices;
        std::sort(key.begin(), key.end());
        {
            const auto found = failed_spreads.find(key);
            if (found != failed_spreads.end() &&
                unchanged_since(tetrahedra, around, found->second))
                return false;
        }
        // Where each corner of those tetrahedra is in `vertices` (-1: it
        // stays), so that candidate positions are read without a lookup.
        absl::flat_hash_map<index_t, int> slot_of;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            if (vertices[i] >= first_new_vertex)
                slot_of.emplace(vertices[i], static_cast<int>(i));
        }
        // Flat or inverted tetrahedra first, then edges too short; the bad
        // tetrahedra are looked at first (see try_move).
        std::stable_partition(around.begin(), around.end(),
                              [&](index_t t) { return !positive(tetrahedra[t]); });
        std::vector<std::array<int, 4>> slots(around.size());
        for (std::size_t i = 0; i < around.size(); ++i) {
            for (local_index_t c = 0; c < 4; ++c) {
                const auto found = slot_of.find(tetrahedra[around[i]][c]);
                slots[i][c] = found == slot_of.end() ? -1 : found->second;
            }
        }
        std::pair<index_t, index_t> nb_bad{0, 0};
        for (std::size_t i = 0; i < around.size(); ++i) {
            nb_bad.first += !positive(tetrahedra[around[i]]);
            nb_bad.second += nb_short(tetrahedra[around[i]], {});
        }
        std::size_t nb_choices = 0;
        for (const auto& cluster : clusters)
            nb_choices = std::max(nb_choices, cluster.size());
        std::vector<std::pair<index_t, Point<3>>> best;
        std::pair<index_t, index_t> best_nb_bad = nb_bad;
        const std::pair<index_t, index_t> none{0, 0};
        std::vector<Point<3>> candidate(vertices.size());
        auto corner = [&](std::size_t a, local_index_t c) -> const Point<3>& {
            const int slot = slots[a][c];
            return slot < 0 ? points[tetrahedra[around[a]][c]] : candidate[slot];
        };
        auto positive_after = [&](std::size_t a) {
            return orientation_sign(corner(a, 0), corner(a, 1), corner(a, 2), corner(a, 3)) > 0;
        };
        // The edges of those tetrahedra, each once with the number of
        // tetrahedra it is in: those between two vertices that stay count as
        // they are, the others are measured at each candidate.
        struct Edge {
            std::array<int, 2> slot;
            std::array<index_t, 2> vertex;
            index_t weight;
        };
        std::vector<Edge> moving_edges;
        index_t nb_fixed_short = 0;
        {
            absl::flat_hash_map<std::pair<index_t, index_t>, std::size_t> edge_of;
            for (std::size_t a = 0; a < around.size(); ++a) {
                const auto& tet = tetrahedra[around[a]];
                for (local_index_t i = 0; i < 4; ++i) {
                    for (local_index_t j = i + 1; j < 4; ++j) {
                        if (slots[a][i] < 0 && slots[a][j] < 0) {
                            nb_fixed_short += is_short(points[tet[i]], points[tet[j]], tiny);
                            continue;
                        }
                        const auto key = std::minmax(tet[i], tet[j]);
                        const auto [found, inserted] =
                            edge_of.emplace(std::make_pair(key.first, key.second),
                                            moving_edges.size());
                        if (inserted) {
                            moving_edges.push_back(
                                Edge{{{slots[a][i], slots[a][j]}}, {{tet[i], tet[j]}}, 0});
                        }
                        ++moving_edges[found->second].weight;
                    }
                }
            }
        }
        auto end_of = [&](const Edge& edge, int e) -> const Point<3>& {
            return edge.slot[e] < 0 ? points[edge.vertex[e]] : candidate[edge.slot[e]];
        };
        // The exact offsets from each cluster's first vertex, asked once: the
        // offsets from another centre are their differences (the exact
        // offsets are tiny, so these are as good as rounded).
        std::vector<std::array<double, 3>> from_first;
        for (const auto& cluster : clusters) {
            for (index_t v : cluster) {
                from_first.push_back(v == cluster.front() ? std::array<double, 3>{{0, 0, 0}}
                                                          : exact_offset(v, cluster.front()));
            }
        }
        for (std::size_t choice = 0; choice < nb_choices && best_nb_bad != none; ++choice) {
            std::vector<index_t> centres;
            std::vector<std::array<double, 3>> offsets;
            double largest_offset = 0;
            std::size_t first = 0;
            for (const auto& cluster : clusters) {
                const std::size_t c = std::min(choice, cluster.size() - 1);
                const index_t centre = cluster[c];
                for (std::size_t i = 0; i < cluster.size(); ++i) {
                    centres.push_back(centre);
                    std::array<double, 3> offset{{0, 0, 0}};
                    if (i != c) {
                        for (local_index_t axis = 0; axis < 3; ++axis)
                            offset[axis] = from_first[first + i][axis] - from_first[first + c][axis];
                    }
                    offsets.push_back(offset);
                    for (double x : offset)
                        largest_offset = std::max(largest_offset, std::abs(x));
                }
                first += cluster.size();
            }
            // Vertices whose exact points are too close for any spread to
            // part them follow the first of them, keeping their present
            // offset from it.
            std::vector<std::size_t> leader(vertices.size());
            for (std::size_t i = 0; i < vertices.size(); ++i) {
                leader[i] = i;
                for (std::size_t j = 0; j < i && leader[i] == i; ++j) {
                    bool apart = centres[i] != centres[j] || leader[j] != j ||
                                 vertices[j] < first_new_vertex;
                    for (local_index_t axis = 0; axis < 3 && !apart; ++axis) {
                        apart = std::abs(offsets[i][axis] - offsets[j][axis]) * farthest >
                                unit * largest_offset;
                    }
                    if (!apart)
                        leader[i] = j;
                }
            }
            for (int k = 0; k <= kLargestStep + kClusterStep; ++k) {
                const double scale = std::ldexp(1.0, k);
                if (scale * largest_offset > farthest)
                    break;
                bool free = true;
                for (std::size_t i = 0; i < vertices.size() && free; ++i) {
                    if (vertices[i] < first_new_vertex)
                        continue;
                    Point<3>& q = candidate[i];
                    for (local_index_t axis = 0; axis < 3; ++axis) {
                        const std::size_t l = leader[i];
                        q.set_value(axis,
                                    points[centres[l]].value(axis) +
                                        scale * offsets[l][axis] +
                                        (points[vertices[i]].value(axis) -
                                         points[vertices[l]].value(axis)));
                    }
                    const auto found = at_.find(q);
                    free = found == at_.end() || found->second == vertices[i];
                    for (std::size_t j = 0; j < i && free; ++j)
                        free = vertices[j] < first_new_vertex || candidate[j] != q;
                }
                if (!free)
                    continue;
                // The bad tetrahedra decide the first count (no positive one
                // may turn bad), the short edges the second; only then are the
                // positive ones checked.
                std::pair<index_t, index_t> nb_bad_after{0, 0};
                for (std::size_t a = 0; a < nb_bad.first; ++a)
                    nb_bad_after.first += !positive_after(a);
                if (nb_bad_after.first > best_nb_bad.first)
                    continue;
                // Counted until it cannot beat the best any more.
                const index_t most_short = nb_bad_after.first == best_nb_bad.first
                                               ? best_nb_bad.second
                                               : std::numeric_limits<index_t>::max();
                nb_bad_after.second = nb_fixed_short;
                for (std::size_t e = 0; e < moving_edges.size() && nb_bad_after.second < most_short; ++e) {
                    const Edge& edge = moving_edges[e];
                    if (is_short(end_of(edge, 0), end_of(edge, 1), tiny))
                        nb_bad_after.second += edge.weight;
                }
                if (nb_bad_after >= best_nb_bad)
                    continue;
                bool kept = true;
                for (std::size_t a = nb_bad.first; a < around.size() && kept; ++a)
                    kept = positive_after(a);
                if (!kept)
                    continue;
                best.clear();
                for (std::size_t i = 0; i < vertices.size(); ++i) {
                    if (vertices[i] >= first_new_vertex)
                        best.emplace_back(vertices[i], candidate[i]);
                }
                best_nb_bad = nb_bad_after;
                if (nb_bad_after == none)
                    break;
            }
        }
        if (best.empty()) {
            failed_spreads[key] = nb_moves_;
            return false;
        }
        for (const auto& [v, q] : best)
            leave_position(points, v);
        for (const auto& [v, q] : best)
            take_position(points, v, q);
        return true;
    };

    for (int pass = 0; pass < kNbPasses; ++pass) {
        bool changed = false;
        for (index_t t : left) {
            if (needs_spread(tetrahedra[t]))
                changed = try_spread(tetrahedra[t]) || changed;
        }
        if (!changed)
            break;
    }
}

void RoundingRepair::shake_pairs(absl::Span<Point<3>> points,
                                 absl::Span<const std::array<index_t, 4>> tetrahedra,
                                 const std::vector<index_t>& left,
                                 const std::function<bool(index_t, local_index_t)>& is_exact) {
    auto positive = [&](const std::array<index_t, 4>& tet) {
        return positive_on(tet, points, {});
    };
    // The pairs: each vertex of a tetrahedron left with each vertex it
    // shares a tetrahedron with. Their stars, in two passes over the
    // tetrahedra (the vertices marked in an array: the passes are long).
    absl::flat_hash_map<index_t, std::vector<index_t>> star;
    std::vector<char> marked(points.size(), 0);
    auto gather = [&](const std::vector<index_t>& vertices) {
        for (index_t v : vertices)
            marked[v] = 1;
        for (index_t t = 0; t < tetrahedra.size(); ++t) {
            for (index_t v : tetrahedra[t]) {
                if (marked[v])
                    star[v].push_back(t);
            }
        }
        for (index_t v : vertices)
            marked[v] = 0;
    };
    std::vector<index_t> corners;
    for (index_t t : left)
        corners.insert(corners.end(), tetrahedra[t].begin(), tetrahedra[t].end());
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    gather(corners);
    std::vector<index_t> neighbours;
    for (index_t v : corners) {
        for (index_t t : star[v]) {
            for (index_t w : tetrahedra[t]) {
                if (!star.contains(w))
                    neighbours.push_back(w);
            }
        }
    }
    std::sort(neighbours.begin(), neighbours.end());
    neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
    gather(neighbours);
    const double unit = unit_length();
    const double farthest = farthest_move();
    // The same seed each call, and directions read from the generator's
    // raw output (its sequence is fixed by the standard, where the
    // distributions' algorithms are not): the result does not depend on
    // the run, the compiler or its library.
    std::mt19937 random(12);
    auto signed_unit = [&random] {
        return static_cast<double>(random()) * 0x1p-31 - 1.0;
    };
    for (index_t t : left) {
        const auto tet = tetrahedra[t];
        // The pairs, each vertex with at most kLargestShakenStar tetrahedra
        // around it (more would make every try slow, and such vertices are
        // the older ones, kept where they are).
        std::vector<std::pair<index_t, index_t>> pairs;
        for (index_t v : tet) {
            if (star[v].size() > kLargestShakenStar)
                continue;
            std::vector<index_t> others;
            for (index_t s : star[v]) {
                for (index_t w : tetrahedra[s]) {
                    if (w != v && star[w].size() <= kLargestShakenStar)
                        others.push_back(w);
                }
            }
            std::sort(others.begin(), others.end());
            others.erase(std::unique(others.begin(), others.end()), others.end());
            for (index_t w : others)
                pairs.emplace_back(v, w);
        }
        // Shorter moves first, then exact coordinates given up.
        bool done = false;
        for (int k = 0; std::ldexp(unit, k) <= farthest && !done; ++k) {
            for (int stage = 0; stage < 2 && !done; ++stage) {
                auto pinned = [&](index_t v, local_index_t axis) {
                    return on_box(points[v].value(axis), axis) ||
                           (stage == 0 && is_exact(v, axis));
                };
                for (const auto& [v, w] : pairs) {
                    if (done)
                        break;
                    std::vector<index_t> around = star[v];
                    around.insert(around.end(), star[w].begin(), star[w].end());
                    std::sort(around.begin(), around.end());
                    around.erase(std::unique(around.begin(), around.end()), around.end());
                    index_t nb_bad = 0;
                    for (index_t s : around)
                        nb_bad += !positive(tetrahedra[s]);
                    for (int shake = 0; shake < kNbShakes && !done; ++shake) {
                        absl::flat_hash_map<index_t, Point<3>> moved;
                        for (index_t x : {v, w}) {
                            std::array<double, 3> d;
                            double length = 0;
                            while (length == 0) {
                                d = {signed_unit(), signed_unit(), signed_unit()};
                                length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                            }
                            Point<3> q = points[x];
                            for (local_index_t axis = 0; axis < 3; ++axis) {
                                if (!pinned(x, axis))
                                    q.set_value(axis, q.value(axis) +
                                                          std::ldexp(unit, k) * d[axis] / length);
                            }
                            moved.emplace(x, q);
                        }
                        const Point<3>& qv = moved.at(v);
                        const Point<3>& qw = moved.at(w);
                        if (qv == qw || (qv != points[v] && at_.contains(qv)) ||
                            (qw != points[w] && at_.contains(qw)))
                            continue;
                        index_t nb_bad_after = 0;
                        bool kept = true;
                        for (index_t s : around) {
                            const bool is = positive_on(tetrahedra[s], points, moved);
                            if (!is && positive(tetrahedra[s])) {
                                kept = false;
                                break;
                            }
                            nb_bad_after += !is;
                        }
                        if (!kept || nb_bad_after >= nb_bad)
                            continue;
                        for (index_t x : {v, w})
                            leave_position(points, x);
                        for (index_t x : {v, w})
                            take_position(points, x, moved.at(x));
                        done = positive(tet);
                    }
                }
            }
        }
    }
}

void RoundingRepair::leave_position(absl::Span<const Point<3>> points, index_t v) {
    const auto found = at_.find(points[v]);
    if (found != at_.end() && found->second == v)
        at_.erase(found);
}

void RoundingRepair::take_position(absl::Span<Point<3>> points, index_t v, const Point<3>& to) {
    at_.emplace(to, v);
    points[v] = to;
    moved_.push_back(v);
    moved_at_[v] = ++nb_moves_;
}

bool RoundingRepair::unchanged_since(absl::Span<const std::array<index_t, 4>> tetrahedra,
                                     absl::Span<const index_t> around,
                                     std::uint64_t time) const {
    for (index_t t : around) {
        for (index_t v : tetrahedra[t]) {
            if (moved_at_[v] > time)
                return false;
        }
    }
    return true;
}

double RoundingRepair::farthest_move() const {
    double extent = 0;
    for (local_index_t axis = 0; axis < 3; ++axis)
        extent = std::max(extent, box_.max().value(axis) - box_.min().value(axis));
    return std::min(std::ldexp(unit_length(), kLargestStep), 1e-10 * extent);
}

bool RoundingRepair::on_box(double c, local_index_t axis) const {
    return c == 0 || c == box_.min().value(axis) || c == box_.max().value(axis);
}

double RoundingRepair::unit_length() const {
    double largest = 0;
    for (local_index_t axis = 0; axis < 3; ++axis) {
        largest = std::max({largest, std::abs(box_.min().value(axis)),
                            std::abs(box_.max().value(axis))});
    }
    return std::nextafter(largest, std::numeric_limits<double>::infinity()) - largest;
}

}  // namespace detail
}  // namespace lithra
