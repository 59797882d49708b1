#include "platform/background/detail/rounding_repair.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/geometry/orientation.h"

namespace lithra {
namespace detail {
namespace {

TEST(RoundingRepair, MovesAVertexOffAFlatTetrahedronAndSeparatesCoincidentOnes) {
    // Two tetrahedra on either side of the triangle p0 p1 p2 (on z = 1): the
    // lower one's apex m was rounded onto that plane. Vertex 5 is loose at
    // the upper apex's position, vertex 6 widens the box below.
    std::vector<Point<3>> points{Point<3>{{0, 0, 1}},     Point<3>{{4, 0, 1}},
                                 Point<3>{{0, 4, 1}},     Point<3>{{1, 1, 4}},
                                 Point<3>{{1.2, 0.9, 1}}, Point<3>{{1, 1, 4}},
                                 Point<3>{{2, 2, -1}}};
    const std::vector<std::array<index_t, 4>> tets{{{0, 1, 2, 3}}, {{0, 2, 1, 4}}};
    auto positive = [&](const std::array<index_t, 4>& tet) {
        return orientation_3d(points[tet[0]], points[tet[1]], points[tet[2]],
                              points[tet[3]]) == Side::positive;
    };
    // Coordinates taken as rounded, except x and y of vertex 5.
    auto is_exact = [](index_t v, local_index_t axis) { return v == 5 && axis < 2; };
    RoundingRepair repair;
    repair.repair(absl::MakeSpan(points), tets, 0, 0, is_exact);
    EXPECT_EQ(repair.remaining(), 0u);
    EXPECT_TRUE(positive(tets[0]) && positive(tets[1]));
    EXPECT_EQ(repair.moved(), (std::vector<index_t>{4, 5}));
    // m left the plane downwards by a few units in the last place.
    EXPECT_LT(points[4].value(2), 1);
    EXPECT_GT(points[4].value(2), 1 - 1e-9);
    EXPECT_EQ(points[4].value(0), 1.2);
    EXPECT_NE(points[5], points[3]);
    EXPECT_EQ(points[5].value(0), 1);
    EXPECT_EQ(points[5].value(1), 1);
    EXPECT_NEAR(points[5].value(2), 4, 1e-9);

    // A later call looks only at what was added: a tetrahedron that its new
    // vertex makes inverted.
    points.push_back(Point<3>{{0.5, 0.5, 1}});
    const std::vector<std::array<index_t, 4>> more{
        {{0, 1, 2, 3}}, {{0, 2, 1, 4}}, {{0, 2, 4, 7}}};
    EXPECT_FALSE(positive(more[2]));
    repair.repair(absl::MakeSpan(points), more, 2, 7, is_exact);
    EXPECT_EQ(repair.remaining(), 0u);
    EXPECT_EQ(repair.moved(), (std::vector<index_t>{7}));
    EXPECT_TRUE(positive(more[2]));
}

// A tetrahedron 2^-58 times smaller than the one around it, about the same
// centre: the exact points of the inner one all round to (1, 1, 1). The
// shell between them is three tetrahedra per pair of faces.
TEST(RoundingRepair, SpreadsAClusterThatRoundsToOnePointInItsExactShape) {
    const double tiny = std::ldexp(1.0, -60);
    const std::array<std::array<double, 3>, 4> shape{
        {{{-2, -2, -2}}, {{6, -2, -2}}, {{-2, 6, -2}}, {{-2, -2, 6}}}};
    // Vertices 0-3 inner, 4-7 outer, in units of `tiny` about (1, 1, 1).
    std::vector<std::array<double, 3>> offset;
    for (const double scale : {1.0, std::ldexp(1.0, 58)}) {
        for (const auto& u : shape)
            offset.push_back({{u[0] * scale, u[1] * scale, u[2] * scale}});
    }
    auto in_units = [&](index_t v) {
        return Point<3>{{offset[v][0], offset[v][1], offset[v][2]}};
    };
    std::vector<std::array<index_t, 4>> tets{{{0, 1, 2, 3}}};
    for (index_t i = 0; i < 4; ++i) {
        std::array<index_t, 3> face;
        index_t n = 0;
        for (index_t j = 0; j < 4; ++j) {
            if (j != i)
                face[n++] = j;
        }
        const index_t j = face[0], k = face[1], l = face[2];
        for (const std::array<index_t, 4>& tet :
             {std::array<index_t, 4>{{j, k, l, l + 4}}, {{j, k, k + 4, l + 4}},
              {{j, j + 4, k + 4, l + 4}}}) {
            tets.push_back(tet);
        }
    }
    for (auto& tet : tets) {
        const Side side = orientation_3d(in_units(tet[0]), in_units(tet[1]),
                                         in_units(tet[2]), in_units(tet[3]));
        ASSERT_NE(side, Side::zero);
        if (side == Side::negative)
            std::swap(tet[2], tet[3]);
    }
    std::vector<Point<3>> points;
    for (const auto& u : offset) {
        points.push_back(Point<3>{
            {1 + u[0] * tiny, 1 + u[1] * tiny, 1 + u[2] * tiny}});
    }
    for (index_t v = 0; v < 4; ++v)
        ASSERT_EQ(points[v], (Point<3>{{1, 1, 1}}));
    auto is_exact = [](index_t v, local_index_t) { return v >= 4; };
    auto exact_offset = [&](index_t v, index_t w) {
        return std::array<double, 3>{{(offset[v][0] - offset[w][0]) * tiny,
                                      (offset[v][1] - offset[w][1]) * tiny,
                                      (offset[v][2] - offset[w][2]) * tiny}};
    };

    // Moves of one or two vertices by a few units in the last place cannot
    // rebuild the inner shape; spreading the cluster can.
    {
        std::vector<Point<3>> moved_alone = points;
        RoundingRepair repair;
        repair.repair(absl::MakeSpan(moved_alone), tets, 0, 0, is_exact);
        EXPECT_GT(repair.remaining(), 0u);
    }
    RoundingRepair repair;
    repair.repair(absl::MakeSpan(points), tets, 0, 0, is_exact, exact_offset);
    EXPECT_EQ(repair.remaining(), 0u);
    for (const auto& tet : tets) {
        EXPECT_EQ(orientation_3d(points[tet[0]], points[tet[1]], points[tet[2]],
                                 points[tet[3]]),
                  Side::positive);
    }
    // The outer vertices are exact and stay.
    for (index_t v = 4; v < 8; ++v) {
        for (local_index_t axis = 0; axis < 3; ++axis)
            EXPECT_EQ(points[v].value(axis), 1 + offset[v][axis] * tiny);
    }
    // Within 1e-9 of their exact points, and each edge long enough for a
    // double point between its ends.
    for (index_t v = 0; v < 4; ++v) {
        for (local_index_t axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(points[v].value(axis), 1, 1e-9);
        for (index_t w = 0; w < v; ++w) {
            const auto gap = points[v] - points[w];
            EXPECT_GT(std::max({std::abs(gap.value(0)), std::abs(gap.value(1)),
                                std::abs(gap.value(2))}),
                      4 * std::numeric_limits<double>::epsilon());
        }
    }
}

}  // namespace
}  // namespace detail
}  // namespace lithra
