#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/basic/quarzel_exception.h"
#include "platform/explicit/build_solid.h"
#include "platform/explicit/modeler_metric.h"
#include "platform/geometry/orientation.h"

namespace lithra {
namespace {

BoundingBox<3> box3(const Point<3>& low, const Point<3>& high) {
    BoundingBox<3> box;
    box.add_point(low);
    box.add_point(high);
    return box;
}

Metric<3> metric_of_length(double length) {
    return Metric<3>{box3(Point<3>{{0, 0, 0}}, Point<3>{{1, 1, 1}}), length};
}

// The solid fills the box exactly: its hull is the box to the last bit,
// every tetrahedron is positive by the exact predicate, the volumes add up
// to the box's, and it is conforming: only the box's faces are border.
TEST(BuildSolid, FillsTheBoxWithPositiveConformingTetrahedra) {
    struct Case {
        BoundingBox<3> box;
        double length;
        std::array<index_t, 3> nb_slabs;
    };
    const Case cases[] = {
        {box3(Point<3>{{0, 0, 0}}, Point<3>{{1, 1, 1}}), 0.25, {{4, 4, 4}}},
        {box3(Point<3>{{-0.3, 0.1, 7}}, Point<3>{{2.9, 0.7, 7.05}}), 0.2, {{16, 3, 1}}},
        {box3(Point<3>{{1e5 + 0.1, -2e5, 3.3}}, Point<3>{{1e5 + 1.7, -2e5 + 0.9, 4.1}}),
         0.3,
         {{5, 3, 3}}},
        {box3(Point<3>{{0, 0, 0}}, Point<3>{{0.1, 0.1, 0.1}}), 10, {{1, 1, 1}}},
    };
    for (const auto& c : cases) {
        const auto solid = build_solid(c.box, metric_of_length(c.length));
        const index_t n0 = c.nb_slabs[0], n1 = c.nb_slabs[1], n2 = c.nb_slabs[2];
        ASSERT_EQ(solid->nb_polyhedra(), 6 * n0 * n1 * n2);
        EXPECT_EQ(solid->nb_vertices(), (n0 + 1) * (n1 + 1) * (n2 + 1));
        EXPECT_EQ(solid->bounding_box().min(), c.box.min());
        EXPECT_EQ(solid->bounding_box().max(), c.box.max());

        double volume = 0;
        index_t nb_border_facets = 0;
        for (index_t t = 0; t < solid->nb_polyhedra(); ++t) {
            const auto tetrahedron = solid->tetrahedron(t);
            const auto& v = tetrahedron.vertices();
            EXPECT_EQ(orientation_3d(v[0], v[1], v[2], v[3]), Side::positive) << t;
            volume += solid->polyhedron_volume(t);
            for (local_index_t f = 0; f < 4; ++f) {
                nb_border_facets +=
                    solid->is_polyhedron_facet_on_border(PolyhedronFacet{t, f});
            }
        }
        const auto diagonal = c.box.diagonal();
        const double box_volume =
            diagonal.value(0) * diagonal.value(1) * diagonal.value(2);
        EXPECT_NEAR(volume, box_volume, 1e-12 * box_volume);
        EXPECT_EQ(nb_border_facets, 4 * (n0 * n1 + n1 * n2 + n2 * n0));
    }
}

TEST(BuildSolid, SizeFollowsTheMetric) {
    const auto box = box3(Point<3>{{0, 0, 0}}, Point<3>{{2, 1, 1}});
    const auto coarse = build_solid(box, metric_of_length(0.1));
    const auto fine = build_solid(box, metric_of_length(0.05));
    EXPECT_EQ(fine->nb_polyhedra(), 8 * coarse->nb_polyhedra());

    // From points: the metric's own box comes back with the grid's cells, and
    // halving the points' spacing gives several times the tetrahedra (less
    // than eight on so small a cloud: the margin is one cell at either size,
    // and the cloud is only four cells thick at the coarse size).
    index_t previous = 0;
    for (const double spacing : {1.0, 0.5}) {
        ModelerMetric<3> modeler;
        for (double x = 0; x <= 10; x += spacing) {
            for (double y = 0; y <= 10; y += spacing) {
                modeler.add_point(Point<3>{{x, y, std::sin(x) + std::cos(y)}});
            }
        }
        const auto metric = modeler.build();
        const auto solid = build_solid(metric.grid().grid_bounding_box(), metric);
        // The grid's cells, or fewer (at most sqrt(2) longer along each
        // axis) where that gives exact lines.
        EXPECT_LE(solid->nb_polyhedra(), 6 * metric.grid().nb_cells());
        EXPECT_GE(solid->nb_polyhedra() * std::pow(2, 1.5), 6 * metric.grid().nb_cells());
        if (previous != 0) {
            // Either size may have taken fewer cells for exact lines.
            const double ratio = double(solid->nb_polyhedra()) / previous;
            EXPECT_GT(ratio, 5 / std::pow(2, 1.5));
            EXPECT_LT(ratio, 8.5 * std::pow(2, 1.5));
        }
        previous = solid->nb_polyhedra();
    }
}

TEST(BuildSolid, EnlargesCellsToStayUnderTheCap) {
    // Bounds with no exact evenly spaced lines near 10 slabs: the cap alone
    // sizes the cells.
    const auto box = box3(Point<3>{{0.1, 0.1, 0.1}}, Point<3>{{1.3, 1.3, 1.3}});
    EXPECT_EQ(build_solid(box, metric_of_length(1e-4), 6000)->nb_polyhedra(), 6000u);
    EXPECT_EQ(build_solid(box, metric_of_length(1e-4), 6)->nb_polyhedra(), 6u);
    // In the unit box, exact lines take 8 slabs of 0.125 under a cap of 10.
    const auto unit = box3(Point<3>{{0, 0, 0}}, Point<3>{{1, 1, 1}});
    EXPECT_EQ(build_solid(unit, metric_of_length(1e-4), 6000)->nb_polyhedra(),
              6u * 8 * 8 * 8);
}

// Lines are exact and evenly spaced where a count from the asked one down
// to a factor sqrt(2) fewer allows it; else the asked count stays.
TEST(BuildSolid, PutsLinesOnExactEvenlySpacedCoordinatesWhenItCan) {
    struct Case {
        double low, high, length;
        index_t nb_slabs;
        bool exact;
    };
    const Case cases[] = {
        {0, 1, 0.1, 8, true},        // 0.125 rather than 10 slabs of 0.1
        {0, 10, 1, 10, true},        // already exact
        {0, 10, 10.0 / 26, 20, true},  // 0.5 rather than 26 slabs
        {-3, 5, 1, 8, true},
        {-0.3, 2.9, 0.2, 16, false},  // no exact count from 16 down to 12
        {0, 1, 1.0 / 3, 3, false},    // 2 would be more than sqrt(2) fewer
    };
    for (const auto& c : cases) {
        const auto box = box3(Point<3>{{c.low, 0, 0}}, Point<3>{{c.high, 1, 1}});
        const auto solid = build_solid(box, metric_of_length(c.length));
        std::vector<double> lines;
        for (index_t v = 0; v < solid->nb_vertices(); ++v)
            lines.push_back(solid->point(v).value(0));
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        ASSERT_EQ(lines.size(), c.nb_slabs + 1) << c.low << " " << c.high;
        EXPECT_EQ(lines.front(), c.low);
        EXPECT_EQ(lines.back(), c.high);
        // Neighbouring lines are close enough for their difference to be
        // exact.
        const double step = lines[1] - lines[0];
        bool even = true;
        for (index_t i = 1; i < c.nb_slabs; ++i)
            even = even && lines[i + 1] - lines[i] == step;
        EXPECT_EQ(even, c.exact) << c.low << " " << c.high;
    }
}

TEST(BuildSolid, RefusesBoxesWithoutVolume) {
    const double inf = std::numeric_limits<double>::infinity();
    const BoundingBox<3> boxes[] = {
        BoundingBox<3>{},
        box3(Point<3>{{0, 0, 0}}, Point<3>{{1, 0, 1}}),
        box3(Point<3>{{0, 0, 0}}, Point<3>{{1, 1, inf}}),
        // Lines half a unit apart collapse where doubles are two units apart.
        box3(Point<3>{{1e16, 0, 0}}, Point<3>{{1e16 + 4, 1, 1}}),
    };
    for (const auto& box : boxes) {
        EXPECT_THROW(build_solid(box, metric_of_length(0.5)), QuarzelException);
    }
    EXPECT_THROW(build_solid(box3(Point<3>{{0, 0, 0}}, Point<3>{{1, 1, 1}}),
                             metric_of_length(0.5), 5),
                 QuarzelException);
}

}  // namespace
}  // namespace lithra
