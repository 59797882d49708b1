/*
 * Defines a 2D faulted section analytically. horizon_elevation gives each horizon's elevation in a
 * block, block classifies a point by its side of the fault lines, and implicit_value undoes the
 * throws and the fold to give the exact field. The constructor samples every horizon at each
 * abscissa in each block. It keeps only points inside the section that fall in the block used for
 * their elevation and lie at least 5 m from the faults, storing them by surface group. Fault C
 * counts only when with_fault_c is set.
 */
#include "tests/scenarios/faulted_section.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/distance.h"

namespace lithra {
namespace scenarios {
namespace {

constexpr double PI = 3.14159265358979323846;

// Amplitude 30 and one period per 1500 m of x; at x = 375 it is 30.
double fold(double x) {
    return 30 * std::sin(2 * PI * x / 1500);
}

// Signed side of a point to the line of a segment: > 0 on its left.
double side(const Point<2>& a, const Point<2>& b, const Point<2>& p) {
    // Cross product of b - a and p - a; for fault A and p = (0, 500) it is 200 * 500 - 1000 *
    // (-900) = 1,000,000 > 0, so p is left of A.
    return (b.value(0) - a.value(0)) * (p.value(1) - a.value(1)) -
           (b.value(1) - a.value(1)) * (p.value(0) - a.value(0));
}

const Point<2> A_BOTTOM{{900, 0}}, A_TOP{{1100, 1000}};
const Point<2> B_TOP{{1600, 1000}}, B_TIP{{1500, 450}};
const Point<2> C_BOTTOM{{400, 0}}, C_TOP{{300, 1000}};

}  // namespace

FaultedSection::FaultedSection(double data_spacing, int nb_horizons, bool with_fault_c)
    : nb_horizons(nb_horizons), with_fault_c(with_fault_c) {
    // Sized for every group and horizon before filling, so data_points[group][k] exists even when
    // no point is kept there.
    data_points.assign(nb_surface_groups(),
                       std::vector<std::vector<Point<2>>>(nb_horizons));
    for (int k = 0; k < nb_horizons; ++k) {
        // The 1e-9 slack keeps x = width when repeated addition lands just above it.
        for (double x = 0; x <= width + 1e-9; x += data_spacing) {
            // Each abscissa is tried in every block, and the point is kept only where block()
            // agrees. Without fault C, left_of_c never matches and is dropped.
            for (const Block block : {Block::left_of_a, Block::between_a_and_b,
                                      Block::right_of_b, Block::left_of_c}) {
                const Point<2> point{{x, horizon_elevation(k, x, block)}};
                if (point.value(1) < 0 || point.value(1) > height ||
                    this->block(point) != block) {
                    continue;
                }
                if (distance_to_faults(point) < 5)
                    continue;
                data_points[surface_group(point)][k].push_back(point);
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

std::vector<Point<2>> FaultedSection::fault_c() const {
    return {C_BOTTOM, C_TOP};
}

std::vector<std::vector<Point<2>>> FaultedSection::faults() const {
    std::vector<std::vector<Point<2>>> traces{fault_a(), fault_b()};
    if (with_fault_c)
        traces.push_back(fault_c());
    return traces;
}

// Fault B's segment ends at its tip, so points below 450 near x = 1500 are measured to the tip
// itself.
double FaultedSection::distance_to_faults(const Point<2>& point) const {
    double distance =
        std::min(std::get<0>(point_segment_distance(point, Segment<2>{A_BOTTOM, A_TOP})),
                 std::get<0>(point_segment_distance(point, Segment<2>{B_TIP, B_TOP})));
    if (with_fault_c) {
        distance = std::min(distance, std::get<0>(point_segment_distance(
                                          point, Segment<2>{C_BOTTOM, C_TOP})));
    }
    return distance;
}

// between_a_and_b and right_of_b share group 1, since B lies inside the surface right of A;
// without fault C, group 2 never occurs.
int FaultedSection::surface_group(const Point<2>& point) const {
    switch (block(point)) {
        case Block::left_of_c:
            return 2;
        case Block::left_of_a:
            return 0;
        default:
            return 1;
    }
}

// C is tested first because the region left of C is also left of A. right_of_b needs y at or above
// the tip, since B ends there and below it the block right of A is one piece.
Block FaultedSection::block(const Point<2>& point) const {
    if (with_fault_c && side(C_BOTTOM, C_TOP, point) > 0)
        return Block::left_of_c;
    if (side(A_BOTTOM, A_TOP, point) > 0)
        return Block::left_of_a;
    if (point.value(1) >= tip_elevation && side(B_TIP, B_TOP, point) < 0) {
        return Block::right_of_b;
    }
    return Block::between_a_and_b;
}

// Example with four horizons: the unit is 200 thick, so horizon 1 at x = 0 lies at 400 left of A
// and at 340 between A and B.
double FaultedSection::horizon_elevation(int horizon, double x, Block block) const {
    const double y = 200 + horizon * unit_thickness() + fold(x);
    if (block == Block::left_of_c)
        return y + throw_c;
    if (block == Block::left_of_a)
        return y;
    if (block == Block::between_a_and_b)
        return y - throw_a;
    // Above the tip, moved down by t (y') = throw_b_at_top (y' - tip) / (height - tip),
    // where y' is the final elevation: solve y' = y - throw_a - t (y') for y'.
    const double rate = throw_b_at_top / (height - tip_elevation);
    // Solving y' (1 + rate) = y - throw_a + rate * tip. For horizon 3 of four at zero fold, y -
    // throw_a = 740 and rate = 40 / 550. That gives y' of about 720.3, and t(720.3) of about 19.7
    // checks out, since 740 - 19.7 = 720.3.
    const double moved = (y - throw_a + rate * tip_elevation) / (1 + rate);
    // A solution below the tip means B does not move that point, so only A's throw applies.
    return moved >= tip_elevation ? moved : y - throw_a;
}

double FaultedSection::implicit_value(const Point<2>& point) const {
    // Undo the faults, then read the unfolded elevation of the layer.
    const Block where = block(point);
    double y = point.value(1);
    if (where == Block::right_of_b) {
        // Here the point's y is already the moved elevation y', so adding t(y') gives back y -
        // throw_a.
        y += throw_b_at_top * (y - tip_elevation) / (height - tip_elevation);
    }
    if (where == Block::left_of_c)
        y -= throw_c;
    else if (where != Block::left_of_a)
        y += throw_a;
    // For any nb_horizons the top horizon lies at 200 + (n - 1) * 600 / (n - 1) = 800 before
    // folding, so this equals isovalue(k) on horizon k, e.g. -200 on horizon 2 of four.
    return (y - fold(point.value(0))) - 800;
}

}  // namespace scenarios
}  // namespace lithra
