#include "platform/geometry/box_tree.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

namespace lithra {
namespace {

// The tree lists exactly the boxes a brute-force scan finds, also for points
// on box faces and corners, for an empty tree and for a single box.
TEST(BoxTree, ListsExactlyTheBoxesHoldingThePoint) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(0, 20);
    for (const std::size_t nb_boxes : {0, 1, 7, 500}) {
        std::vector<BoundingBox<3>> boxes(nb_boxes);
        for (auto& box : boxes) {
            for (int corner = 0; corner < 2; ++corner) {
                box.add_point(
                    Point<3>{{1.0 * coordinate(random), 1.0 * coordinate(random),
                              1.0 * coordinate(random)}});
            }
        }
        const BoxTree<3> tree{boxes};
        for (int q = 0; q < 300; ++q) {
            // Integer points fall on faces, edges and corners of the boxes.
            const Point<3> point{{1.0 * coordinate(random), 1.0 * coordinate(random),
                                  0.5 * coordinate(random)}};
            std::vector<index_t> found;
            tree.for_each_box_containing(point, [&](index_t b) { found.push_back(b); });
            std::sort(found.begin(), found.end());
            std::vector<index_t> expected;
            for (index_t b = 0; b < boxes.size(); ++b) {
                if (boxes[b].contains(point))
                    expected.push_back(b);
            }
            ASSERT_EQ(found, expected) << nb_boxes << " boxes, point " << point.string();
        }
    }
}

}  // namespace
}  // namespace lithra
