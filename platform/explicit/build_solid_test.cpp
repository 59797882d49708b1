#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
        EXPECT_EQ(solid->nb_polyhedra(), 6 * metric.grid().nb_cells());
        if (previous != 0) {
            const double ratio = double(solid->nb_polyhedra()) / previous;
            EXPECT_GT(ratio, 5);
            EXPECT_LT(ratio, 8.5);
        }
        previous = solid->nb_polyhedra();
    }
}

TEST(BuildSolid, EnlargesCellsToStayUnderTheCap) {
    const auto box = box3(Point<3>{{0, 0, 0}}, Point<3>{{1, 1, 1}});
    EXPECT_EQ(build_solid(box, metric_of_length(1e-4), 6000)->nb_polyhedra(), 6000u);
    EXPECT_EQ(build_solid(box, metric_of_length(1e-4), 6)->nb_polyhedra(), 6u);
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
