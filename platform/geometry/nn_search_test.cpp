/*
 * Tests NNSearch on a small hand-made 2D set with a repeated point, on empty and non-finite input,
 * and against a brute-force scan of 600 random 3D points. The brute-force reference stable-sorts
 * indices by squared distance, which gives exactly the distance-then-index order the search
 * promises.
 */
#include "platform/geometry/nn_search.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/vector.h"

namespace lithra {
namespace {

using P2 = Point<2>;
using P3 = Point<3>;
using Indices = std::vector<index_t>;

// Points 1 and 3 are the same position, tied for any query.
std::vector<P2> small_set() {
    return {P2{{0, 0}}, P2{{1, 0}}, P2{{0, 2}}, P2{{1, 0}}, P2{{3, 3}}};
}

TEST(NNSearch, Queries) {
    const NNSearch<2> search{small_set()};
    EXPECT_EQ(search.nb_points(), 5u);
    EXPECT_EQ(search.point(4), (P2{{3, 3}}));
    EXPECT_EQ(search.closest_neighbor(P2{{0.1, 0.1}}), 0u);
    EXPECT_EQ(search.closest_neighbor(P2{{1.2, 0}}), 1u);  // tie: smallest index
    EXPECT_EQ(search.k_closest_neighbors(P2{{1.2, 0}}, 2), (Indices{1, 3}));
    // From (0, 0): point 0 is at squared distance 0, points 1 and 3 at 1 in index order, point 2
    // at 4, and point 4 at 18 is left out.
    EXPECT_EQ(search.k_closest_neighbors(P2{{0, 0}}, 4), (Indices{0, 1, 3, 2}));
    EXPECT_EQ(search.k_closest_neighbors(P2{{0, 0}}, 99).size(), 5u);
    EXPECT_TRUE(search.k_closest_neighbors(P2{{0, 0}}, 0).empty());
    // The ball is closed: points 2 (distance 2) and 1, 3 (distance 1) are in.
    EXPECT_EQ(search.radius_neighbors(P2{{0, 0}}, 2), (Indices{0, 1, 3, 2}));
    // A zero radius still returns the point equal to the query.
    EXPECT_EQ(search.radius_neighbors(P2{{0, 0}}, 0), (Indices{0}));
    EXPECT_TRUE(search.radius_neighbors(P2{{10, 10}}, 1).empty());
}

TEST(NNSearch, EmptyAndInvalidInput) {
    // On an empty set only closest_neighbor and point throw; the k and radius queries return
    // empty.
    const NNSearch<3> empty{{}};
    EXPECT_EQ(empty.nb_points(), 0u);
    EXPECT_THROW(empty.closest_neighbor(P3{{0, 0, 0}}), QuarzelException);
    EXPECT_TRUE(empty.k_closest_neighbors(P3{{0, 0, 0}}, 3).empty());
    EXPECT_TRUE(empty.radius_neighbors(P3{{0, 0, 0}}, 1).empty());
    EXPECT_THROW(empty.point(0), QuarzelException);

    const NNSearch<2> search{small_set()};
    EXPECT_THROW(search.radius_neighbors(P2{{0, 0}}, -1), QuarzelException);
    EXPECT_THROW(search.closest_neighbor(P2{{std::nan(""), 0}}), QuarzelException);
    const std::vector<P2> infinite{P2{{INFINITY, 0}}};
    // An infinite coordinate in the set makes the constructor throw.
    EXPECT_THROW(NNSearch<2>{infinite}, QuarzelException);
}

// The tree must agree with a brute-force scan, including on ties from
// repeated points.
TEST(NNSearch, MatchesBruteForce) {
    // The fixed seed makes the points and queries the same on every run.
    std::mt19937 random{7};
    std::uniform_int_distribution<int> coordinate{0, 20};
    std::vector<P3> points;
    for (int i = 0; i < 600; ++i) {
        // Coordinates are multiples of 0.5 in [0, 10], 21 values per axis, so among 600 points
        // positions repeat and many distances tie exactly.
        points.push_back(P3{{coordinate(random) * 0.5, coordinate(random) * 0.5,
                             coordinate(random) * 0.5}});
    }
    const NNSearch<3> search{points};
    const auto by_distance = [&](const P3& query) {
        Indices all(points.size());
        for (index_t i = 0; i < all.size(); ++i)
            all[i] = i;
        const auto distance2 = [&](index_t i) {
            return Vector<3>{query, points[i]}.length2();
        };
        // stable_sort keeps equal distances in increasing index order, matching the search's
        // tie-break.
        std::stable_sort(all.begin(), all.end(), [&](index_t a, index_t b) {
            return distance2(a) < distance2(b);
        });
        return std::make_pair(all, distance2);
    };
    for (int q = 0; q < 50; ++q) {
        const P3 query{{coordinate(random) * 0.5, coordinate(random) * 0.5,
                        coordinate(random) * 0.5}};
        const auto [sorted, distance2] = by_distance(query);
        EXPECT_EQ(search.closest_neighbor(query), sorted[0]);
        EXPECT_EQ(search.k_closest_neighbors(query, 7),
                  Indices(sorted.begin(), sorted.begin() + 7));
        Indices within;
        for (const index_t i : sorted) {
            // Uses the same closed test as the search: squared distance at most 1.5 * 1.5.
            if (distance2(i) <= 1.5 * 1.5)
                within.push_back(i);
        }
        EXPECT_EQ(search.radius_neighbors(query, 1.5), within);
    }
}

}  // namespace
}  // namespace lithra
