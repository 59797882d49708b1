#include "platform/background/detail/rounding_repair.h"

#include <cmath>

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

}  // namespace
}  // namespace detail
}  // namespace lithra
