#include "platform/geometry/position.h"

#include <gtest/gtest.h>

namespace lithra {
namespace {

// Other modules store these codes and print these names.
TEST(Position, CodesAndNames) {
    EXPECT_EQ(static_cast<int>(Position::vertex0), 2);
    EXPECT_EQ(static_cast<int>(Position::edge0), 6);
    EXPECT_EQ(static_cast<int>(Position::edge01), 9);
    EXPECT_EQ(static_cast<int>(Position::facet0), 15);
    EXPECT_EQ(static_cast<int>(Position::parallel), 19);
    EXPECT_EQ(vertex_position(3), Position::vertex3);
    EXPECT_EQ(triangle_edge_position(2), Position::edge2);
    EXPECT_EQ(tetrahedron_edge_position(5), Position::edge23);
    EXPECT_EQ(facet_position(1), Position::facet1);
    EXPECT_EQ(position_name(Position::edge1), "edge1");
    EXPECT_EQ(position_name(Position::parallel), "parallel");
    // Tetrahedron-only codes are written as "outside" in messages.
    EXPECT_EQ(position_name(Position::vertex3), "outside");
    EXPECT_EQ(position_name(Position::edge13), "outside");
    EXPECT_EQ(position_name(Position::facet2), "outside");
}

}  // namespace
}  // namespace lithra
