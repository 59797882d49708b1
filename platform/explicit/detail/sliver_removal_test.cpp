#include "platform/explicit/detail/sliver_removal.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/geometry/orientation.h"

namespace lithra {
namespace detail {
namespace {

constexpr index_t sheet_tag = 7;
constexpr index_t upper = 0;
constexpr index_t lower = 1;

std::array<index_t, 3> sorted(std::array<index_t, 3> facet) {
    std::sort(facet.begin(), facet.end());
    return facet;
}

Side orientation(const TaggedTetrahedra& mesh, const std::array<index_t, 4>& t) {
    return orientation_3d(mesh.points[t[0]], mesh.points[t[1]], mesh.points[t[2]],
                          mesh.points[t[3]]);
}

// SheetFixture: a square sheet z = 0 over [0, 3]^2 (a 4 x 4 grid of
// vertices, each cell cut along its diagonal from (i, j) to (i + 1, j + 1)),
// tagged, between an upper region (the cone from (1.5, 1.5, 2) over it) and
// a lower one (the cone from (1.5, 1.5, -2)). Under the middle cell a b c d,
// whose sheet triangles are abc and acd, the lower side is cut along the
// other diagonal: the sliver abcd hangs under the sheet, with the cones over
// abd and bcd. The sheet is then bent to z = bend r^2 (r: the distance
// to the square's centre, the same at a, b, c and d) and d lifted by `lift`
// above it: with no lift the sliver is flat, with some inverted: the sliver
// between two nearly coplanar tagged triangles that cuts by nearly coplanar
// planes leave.
struct SheetFixture {
    TaggedTetrahedra mesh;
    index_t a{5};
    index_t b{6};
    index_t c{10};
    index_t d{9};
    index_t top{16};
    index_t bottom{17};

    SheetFixture(double lift, double bend, bool tag_lower_facets = false) {
        for (index_t j = 0; j < 4; ++j) {
            for (index_t i = 0; i < 4; ++i)
                mesh.points.push_back(Point<3>{{double(i), double(j), 0}});
        }
        mesh.points.push_back(Point<3>{{1.5, 1.5, 2}});
        mesh.points.push_back(Point<3>{{1.5, 1.5, -2}});
        // Below the sheet in the reference shape the sliver is a proper
        // tetrahedron: orientations are taken there.
        mesh.points[d].set_value(2, -0.25);
        auto add = [&](std::array<index_t, 4> t, index_t region) {
            if (orientation(mesh, t) == Side::negative)
                std::swap(t[0], t[1]);
            ASSERT_EQ(orientation(mesh, t), Side::positive);
            mesh.tetrahedra.push_back(t);
            mesh.regions.push_back(region);
        };
        for (index_t j = 0; j < 3; ++j) {
            for (index_t i = 0; i < 3; ++i) {
                const index_t v = i + 4 * j;
                for (const auto& triangle : {std::array<index_t, 3>{v, v + 1, v + 5},
                                             std::array<index_t, 3>{v, v + 5, v + 4}}) {
                    mesh.facet_tags[sorted(triangle)] = sheet_tag;
                    add({top, triangle[0], triangle[1], triangle[2]}, upper);
                    if (v != a)
                        add({bottom, triangle[0], triangle[1], triangle[2]}, lower);
                }
            }
        }
        add({a, b, c, d}, lower);
        if (tag_lower_facets) {
            mesh.facet_tags[sorted({a, b, d})] = sheet_tag + 1;
            mesh.facet_tags[sorted({b, c, d})] = sheet_tag + 1;
        }
        add({bottom, a, b, d}, lower);
        add({bottom, b, c, d}, lower);
        for (index_t v = 0; v < 16; ++v) {
            const double x = mesh.points[v].value(0) - 1.5;
            const double y = mesh.points[v].value(1) - 1.5;
            mesh.points[v].set_value(2, bend * (x * x + y * y) + (v == d ? lift : 0));
        }
    }
};

// expect_structure_kept: every tetrahedron positive; the tetrahedra fill the
// double cone (volume 12); the upper region above the sheet and the lower
// below; each tagged facet between the two regions, every other inner facet
// within one; the tagged facets cover the square; no two vertices in use at
// one point.
void expect_structure_kept(const TaggedTetrahedra& mesh) {
    double volume = 0;
    std::map<std::array<index_t, 3>, std::vector<index_t>> facet_regions;
    std::set<index_t> used;
    for (index_t t = 0; t < mesh.tetrahedra.size(); ++t) {
        const auto& tetrahedron = mesh.tetrahedra[t];
        EXPECT_EQ(orientation(mesh, tetrahedron), Side::positive) << "tetrahedron " << t;
        std::array<Point<3>, 4> p;
        double z = 0;
        for (local_index_t k = 0; k < 4; ++k) {
            p[k] = mesh.points[tetrahedron[k]];
            z += p[k].value(2);
            used.insert(tetrahedron[k]);
        }
        const auto u = p[1] - p[0];
        const auto v = p[2] - p[0];
        const auto w = p[3] - p[0];
        volume += (u.value(0) * (v.value(1) * w.value(2) - v.value(2) * w.value(1)) -
                   u.value(1) * (v.value(0) * w.value(2) - v.value(2) * w.value(0)) +
                   u.value(2) * (v.value(0) * w.value(1) - v.value(1) * w.value(0))) /
                  6;
        EXPECT_EQ(z > 0, mesh.regions[t] == upper) << "tetrahedron " << t;
        for (local_index_t k = 0; k < 4; ++k) {
            facet_regions[sorted({tetrahedron[(k + 1) % 4], tetrahedron[(k + 2) % 4],
                                  tetrahedron[(k + 3) % 4]})]
                .push_back(mesh.regions[t]);
        }
    }
    EXPECT_NEAR(volume, 12, 1e-12);
    double tagged_area = 0;
    for (const auto& [facet, regions] : facet_regions) {
        ASSERT_LE(regions.size(), 2u);
        const bool tagged = mesh.facet_tags.contains(facet);
        if (tagged) {
            EXPECT_EQ(std::set<index_t>(regions.begin(), regions.end()),
                      (std::set<index_t>{upper, lower}));
            const auto u = mesh.points[facet[1]] - mesh.points[facet[0]];
            const auto v = mesh.points[facet[2]] - mesh.points[facet[0]];
            tagged_area +=
                std::abs(u.value(0) * v.value(1) - u.value(1) * v.value(0)) / 2;
        } else if (regions.size() == 2) {
            EXPECT_EQ(regions[0], regions[1]);
        }
    }
    std::size_t nb_tagged_facets = 0;
    for (const auto& [facet, regions] : facet_regions)
        nb_tagged_facets += mesh.facet_tags.contains(facet);
    EXPECT_EQ(nb_tagged_facets, mesh.facet_tags.size());
    EXPECT_NEAR(tagged_area, 9, 1e-12);
    std::set<std::array<double, 3>> positions;
    for (const index_t vertex : used) {
        const auto& point = mesh.points[vertex];
        EXPECT_TRUE(
            positions.insert({point.value(0), point.value(1), point.value(2)}).second)
            << "vertex " << vertex;
    }
}

TEST(SliverRemoval, CollapsesASliverUnderTwoNearlyCoplanarTaggedTrianglesWithinTheRules) {
    struct Case {
        const char* name;
        double lift;
        double bend;
        bool sliver_fixed;
        bool lower_facets_tagged;
        double tolerance;
        index_t nb_remaining;
    };
    const Case cases[] = {
        {"flat", 0, 0, false, false, 1e-9, 0},
        {"inverted", 1e-12, 0, false, false, 1e-9, 0},
        {"inverted on a bent sheet", 1e-12, 1e-3, false, false, 1e-2, 0},
        // The flip of its lower edge b d moves nothing.
        {"inverted, its vertices fixed", 1e-12, 0, true, false, 1e-9, 0},
        {"inverted on a bent sheet held closer", 1e-12, 1e-3, false, false, 1e-9, 0},
        // With its lower facets tagged no flip may remove it: every collapse
        // merges one of its vertices, or moves the sheet by about its bend.
        {"inverted in a tagged fold, its vertices fixed", 1e-12, 0, true, true, 1e-9, 1},
        {"inverted in a tagged fold on a bent sheet held closer", 1e-12, 1e-3, false,
         true, 1e-9, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SheetFixture fixture{test.lift, test.bend, test.lower_facets_tagged};
        const TaggedTetrahedra before = fixture.mesh;
        SliverRemovalOptions options;
        options.tolerance = test.tolerance;
        if (test.sliver_fixed)
            options.fixed_vertices = {fixture.a, fixture.b, fixture.c, fixture.d};
        const auto report = remove_slivers(fixture.mesh, options);
        EXPECT_EQ(report.nb_bad_before, 1u);
        EXPECT_EQ(report.nb_remaining, test.nb_remaining);
        if (test.nb_remaining == 0) {
            expect_structure_kept(fixture.mesh);
        } else {
            EXPECT_EQ(fixture.mesh.tetrahedra, before.tetrahedra);
            EXPECT_EQ(fixture.mesh.facet_tags, before.facet_tags);
        }
    }
}

TEST(SliverRemoval, MergesAnInnerVertexAtTheSamePointAsItsNeighbour) {
    SheetFixture fixture{0, 0};
    auto& mesh = fixture.mesh;
    // Split the edge from the top to the sheet vertex a at a point equal to
    // the top: the halves at the top are flat.
    const auto extra = static_cast<index_t>(mesh.points.size());
    mesh.points.push_back(mesh.points[fixture.top]);
    const auto nb_tetrahedra = static_cast<index_t>(mesh.tetrahedra.size());
    index_t nb_split = 0;
    for (index_t t = 0; t < nb_tetrahedra; ++t) {
        auto tetrahedron = mesh.tetrahedra[t];
        if (std::count(tetrahedron.begin(), tetrahedron.end(), fixture.top) == 0 ||
            std::count(tetrahedron.begin(), tetrahedron.end(), fixture.a) == 0)
            continue;
        std::replace(mesh.tetrahedra[t].begin(), mesh.tetrahedra[t].end(), fixture.a,
                     extra);
        std::replace(tetrahedron.begin(), tetrahedron.end(), fixture.top, extra);
        mesh.tetrahedra.push_back(tetrahedron);
        mesh.regions.push_back(mesh.regions[t]);
        ++nb_split;
    }
    ASSERT_EQ(nb_split, 6u);
    const auto report = remove_slivers(mesh, {1e-9, {}});
    // The six flat halves and the sliver, flat once d is on the sheet.
    EXPECT_EQ(report.nb_bad_before, 7u);
    EXPECT_EQ(report.nb_remaining, 0u);
    expect_structure_kept(mesh);
}

}  // namespace
}  // namespace detail
}  // namespace lithra
