#include "tests/scenarios/faulted_section.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/distance.h"

namespace lithra {
namespace scenarios {
namespace {

constexpr double PI = 3.14159265358979323846;

double unfaulted(int horizon, double x) {
    return 200.0 * (horizon + 1) + 30 * std::sin(2 * PI * x / 1500);
}

// Signed side of a point to the line of a segment: > 0 on its left.
double side(const Point<2>& a, const Point<2>& b, const Point<2>& p) {
    return (b.value(0) - a.value(0)) * (p.value(1) - a.value(1)) -
           (b.value(1) - a.value(1)) * (p.value(0) - a.value(0));
}

const Point<2> A_BOTTOM{{900, 0}}, A_TOP{{1100, 1000}};
const Point<2> B_TOP{{1600, 1000}}, B_TIP{{1500, 450}};

}  // namespace

FaultedSection::FaultedSection(double data_spacing) {
    for (int k = 0; k < nb_horizons; ++k) {
        for (double x = 0; x <= width + 1e-9; x += data_spacing) {
            for (const Block block :
                 {Block::left_of_a, Block::between_a_and_b, Block::right_of_b}) {
                const Point<2> point{{x, horizon_elevation(k, x, block)}};
                if (point.value(1) < 0 || point.value(1) > height ||
                    this->block(point) != block) {
                    continue;
                }
                if (distance_to_faults(point) < 5)
                    continue;
                data_points[block == Block::left_of_a ? 0 : 1][k].push_back(point);
            }
        }
    }
}

BoundingBox<2> FaultedSection::box() const {
    BoundingBox<2> box;
    box.add_point(Point<2>{{0, 0}});
    box.add_point(Point<2>{{width, height}});
    return box;
}

std::vector<Point<2>> FaultedSection::fault_a() const {
    return {A_BOTTOM, A_TOP};
}

std::vector<Point<2>> FaultedSection::fault_b() const {
    return {B_TOP, B_TIP};
}

double FaultedSection::distance_to_faults(const Point<2>& point) const {
    return std::min(
        std::get<0>(point_segment_distance(point, Segment<2>{A_BOTTOM, A_TOP})),
        std::get<0>(point_segment_distance(point, Segment<2>{B_TIP, B_TOP})));
}

Block FaultedSection::block(const Point<2>& point) const {
    if (side(A_BOTTOM, A_TOP, point) > 0)
        return Block::left_of_a;
    if (point.value(1) >= tip_elevation && side(B_TIP, B_TOP, point) < 0) {
        return Block::right_of_b;
    }
    return Block::between_a_and_b;
}

double FaultedSection::horizon_elevation(int horizon, double x, Block block) const {
    const double y = unfaulted(horizon, x);
    if (block == Block::left_of_a)
        return y;
    if (block == Block::between_a_and_b)
        return y - throw_a;
    // Above the tip, moved down by t (y') = throw_b_at_top (y' - tip) / (height - tip),
    // where y' is the final elevation: solve y' = y - throw_a - t (y') for y'.
    const double rate = throw_b_at_top / (height - tip_elevation);
    const double moved = (y - throw_a + rate * tip_elevation) / (1 + rate);
    return moved >= tip_elevation ? moved : y - throw_a;
}

double FaultedSection::implicit_value(const Point<2>& point) const {
    // Undo the faults, then read the unfolded elevation of the layer.
    const Block where = block(point);
    double y = point.value(1);
    if (where == Block::right_of_b) {
        y += throw_b_at_top * (y - tip_elevation) / (height - tip_elevation);
    }
    if (where != Block::left_of_a)
        y += throw_a;
    const double fold = 30 * std::sin(2 * PI * point.value(0) / 1500);
    return (y - fold) - 800;
}

}  // namespace scenarios
}  // namespace lithra
