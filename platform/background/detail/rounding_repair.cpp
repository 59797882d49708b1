#include "platform/background/detail/rounding_repair.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

namespace lithra {
namespace detail {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

Kernel::Point_3 to_cgal(const Point<3>& p) {
    return {p.value(0), p.value(1), p.value(2)};
}

// Moves go up to 2^kLargestStep units in the last place of a coordinate,
// well inside the relative margin of the kernel's bounding-box filters.
constexpr int kLargestStep = 20;
constexpr int kNbPasses = 4;

}  // namespace

void RoundingRepair::repair(absl::Span<Point<3>> points,
                            absl::Span<const std::array<index_t, 4>> tetrahedra,
                            index_t first_new_tetrahedron, index_t first_new_vertex,
                            const std::function<bool(index_t, local_index_t)>& is_exact) {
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
    // Exact coordinates are kept while other moves can repair; then only
    // those on the first mesh's box are.
    bool strict = true;
    auto pinned = [&](index_t v, local_index_t axis) {
        if (strict)
            return is_exact(v, axis);
        const double c = points[v].value(axis);
        return c == 0 || c == box_.min().value(axis) || c == box_.max().value(axis);
    };

    auto positive_with = [&](const std::array<index_t, 4>& tet, index_t v,
                             const Point<3>& at) {
        auto point = [&](index_t w) { return to_cgal(w == v ? at : points[w]); };
        return CGAL::orientation(point(tet[0]), point(tet[1]), point(tet[2]),
                                 point(tet[3])) == CGAL::POSITIVE;
    };
    auto positive = [&](const std::array<index_t, 4>& tet) {
        return positive_with(tet, NO_ID, Point<3>{});
    };
    std::vector<index_t> bad;
    for (index_t t = first_new_tetrahedron; t < tetrahedra.size(); ++t) {
        if (!positive(tetrahedra[t]))
            bad.push_back(t);
    }
    if (bad.empty() && coincident.empty())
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
    auto try_move = [&](index_t v, bool is_coincident, bool thorough) {
        const Point<3> p = points[v];
        const auto& around = star[v];
        index_t nb_bad = 0;
        // Direction that grows the volumes of the star's bad tetrahedra: the
        // sum of the gradients of their volumes with respect to v.
        std::array<double, 3> gradient{{0, 0, 0}};
        for (index_t t : around) {
            const auto& tet = tetrahedra[t];
            if (positive(tet))
                continue;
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
                Point<3> q = p;
                for (local_index_t axis = 0; axis < 3; ++axis) {
                    if (d[axis] == 0)
                        continue;
                    const double c = p.value(axis);
                    const double ulp =
                        std::nextafter(std::abs(c), std::numeric_limits<double>::infinity()) -
                        std::abs(c);
                    q.set_value(axis, c + d[axis] * std::ldexp(ulp, k));
                }
                if (at_.contains(q))
                    continue;
                index_t nb_bad_after = 0;
                bool kept = true;
                for (index_t t : around) {
                    const bool before = positive(tetrahedra[t]);
                    const bool after = positive_with(tetrahedra[t], v, q);
                    if (before && !after) {
                        kept = false;
                        break;
                    }
                    nb_bad_after += !after;
                }
                if (!kept || nb_bad_after > nb_bad || (nb_bad_after == nb_bad && !is_coincident))
                    continue;
                auto found = at_.find(p);
                if (found != at_.end() && found->second == v)
                    at_.erase(found);
                at_.emplace(q, v);
                points[v] = q;
                moved_.push_back(v);
                return true;
            }
        }
        return false;
    };

    // try_move_pair moves v and w by the same steps in units in the last
    // place of their own coordinates, for a tetrahedron that no single move
    // repairs (two vertices of a thin one both a few ulps off).
    auto try_move_pair = [&](index_t v, index_t w) {
        const Point<3> pv = points[v], pw = points[w];
        std::vector<index_t> around = star[v];
        around.insert(around.end(), star[w].begin(), star[w].end());
        std::sort(around.begin(), around.end());
        around.erase(std::unique(around.begin(), around.end()), around.end());
        index_t nb_bad = 0;
        for (index_t t : around)
            nb_bad += !positive(tetrahedra[t]);

        auto shifted = [&](const Point<3>& p, const std::array<int, 3>& d, int k) {
            Point<3> q = p;
            for (local_index_t axis = 0; axis < 3; ++axis) {
                const double c = p.value(axis);
                const double ulp =
                    std::nextafter(std::abs(c), std::numeric_limits<double>::infinity()) -
                    std::abs(c);
                q.set_value(axis, c + d[axis] * std::ldexp(ulp, k));
            }
            return q;
        };
        for (int k = 0; k <= kLargestStep; ++k) {
            for (int code = 0; code < 27; ++code) {
                const std::array<int, 3> d{{code % 3 - 1, code / 3 % 3 - 1, code / 9 - 1}};
                bool allowed = d != std::array<int, 3>{{0, 0, 0}};
                for (local_index_t axis = 0; axis < 3; ++axis) {
                    allowed = allowed && (d[axis] == 0 ||
                                          (!pinned(v, axis) && !pinned(w, axis)));
                }
                if (!allowed)
                    continue;
                const Point<3> qv = shifted(pv, d, k), qw = shifted(pw, d, k);
                if (at_.contains(qv) || at_.contains(qw) || qv == qw)
                    continue;
                index_t nb_bad_after = 0;
                bool kept = true;
                for (index_t t : around) {
                    const auto& tet = tetrahedra[t];
                    auto point = [&](index_t x) {
                        return to_cgal(x == v ? qv : x == w ? qw : points[x]);
                    };
                    const bool after = CGAL::orientation(point(tet[0]), point(tet[1]),
                                                         point(tet[2]), point(tet[3])) ==
                                       CGAL::POSITIVE;
                    if (!after && positive(tet)) {
                        kept = false;
                        break;
                    }
                    nb_bad_after += !after;
                }
                if (!kept || nb_bad_after >= nb_bad)
                    continue;
                for (const auto& [x, from, to] :
                     {std::tuple{v, pv, qv}, std::tuple{w, pw, qw}}) {
                    auto found = at_.find(from);
                    if (found != at_.end() && found->second == x)
                        at_.erase(found);
                    at_.emplace(to, x);
                    points[x] = to;
                    moved_.push_back(x);
                }
                return true;
            }
        }
        return false;
    };

    auto is_coincident = [&](index_t v) {
        auto found = at_.find(points[v]);
        return found == at_.end() || found->second != v;
    };
    for (const bool stage : {true, false}) {
        strict = stage;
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
    }
    for (index_t t : bad)
        remaining_ += !positive(tetrahedra[t]);
    for (index_t v : coincident)
        remaining_ += is_coincident(v);
    std::sort(moved_.begin(), moved_.end());
    moved_.erase(std::unique(moved_.begin(), moved_.end()), moved_.end());
}

}  // namespace detail
}  // namespace lithra
