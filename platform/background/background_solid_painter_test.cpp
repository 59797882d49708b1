#include "platform/background/background_solid_painter.h"

#include <gtest/gtest.h>

#include "platform/background/background_solid_inserter.h"
#include "platform/background/detail/background_test_meshes.h"
#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {
namespace {

using test::box_quad;
using test::box_solid;

// Shell of the axis-aligned box [low, high], six quads; `flip` reverses the
// triangles of every other face so that orientations are inconsistent.
std::vector<std::unique_ptr<TriangulatedSurface<3>>> shell_faces(const Point<3>& low,
                                                                 const Point<3>& high) {
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> faces;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
        for (double value : {low.value(axis), high.value(axis)}) {
            faces.push_back(box_quad(axis, value, {{low.value(u), low.value(v)}},
                                     {{high.value(u), high.value(v)}}));
        }
    }
    return faces;
}

// One mesh for a whole shell: the six faces merged, duplicated corners kept
// apart (the painter does not need the shell to be connected).
std::unique_ptr<TriangulatedSurface<3>> shell_mesh(const Point<3>& low,
                                                   const Point<3>& high) {
    std::vector<Point<3>> points;
    std::vector<std::array<index_t, 3>> triangles;
    for (const auto& face : shell_faces(low, high)) {
        const auto offset = static_cast<index_t>(points.size());
        for (index_t v = 0; v < face->nb_vertices(); ++v)
            points.push_back(face->point(v));
        for (index_t t = 0; t < face->nb_polygons(); ++t) {
            const auto vertices = face->polygon_vertices(t);
            // Every other triangle reversed: orientation must not matter.
            if (t % 2 == 0) {
                triangles.push_back(
                    {{offset + vertices[0], offset + vertices[1], offset + vertices[2]}});
            } else {
                triangles.push_back(
                    {{offset + vertices[0], offset + vertices[2], offset + vertices[1]}});
            }
        }
    }
    return test::surface(points, triangles);
}

bool strictly_inside(const Point<3>& p, const Point<3>& low, const Point<3>& high) {
    for (local_index_t axis = 0; axis < 3; ++axis) {
        if (!(p.value(axis) > low.value(axis) && p.value(axis) < high.value(axis)))
            return false;
    }
    return true;
}

// classified: whether the barycenter of the tetrahedron tells in doubles on
// which side of the shells it lies. Exact insertion of nearly coincident
// features leaves tetrahedra a few ulps wide whose barycenter cannot; the
// painted volumes are compared as a whole for them.
bool classified(const TetrahedralSolid<3>& solid, index_t t) {
    return solid.polyhedron_volume(t) > 1e-9;
}

bool painted(const BackgroundSolid& background, index_t t, const uuid& block) {
    const auto& blocks = background.component_blocks(t);
    return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
}

TEST(BackgroundSolidPainter, ClosedShellPaintsInsideOnlyAndNestedShellsLeaveTheHole) {
    BackgroundSolid background{box_solid(3)};
    const Point<3> low{{0.4, 0.5, 0.6}}, high{{2.6, 2.5, 2.3}};
    const Point<3> hole_low{{1.2, 1.1, 1.3}}, hole_high{{1.7, 1.9, 1.8}};
    const auto outer = shell_mesh(low, high);
    const auto inner = shell_mesh(hole_low, hole_high);
    BackgroundSolidInserter inserter{background};
    inserter.insert_surface(*outer);
    inserter.insert_surface(*inner);
    ASSERT_EQ(background.validity_problems(), "");
    const uuid shell_block, hollow_block;
    BackgroundSolidPainter painter{background};
    painter.paint_volume(shell_block, {outer->id()}, {});
    painter.paint_volume(hollow_block, {outer->id(), inner->id()}, {});
    const auto& solid = background.solid();
    double shell_volume = 0, hollow_volume = 0;
    for (index_t t = 0; t < solid.nb_polyhedra(); ++t) {
        shell_volume +=
            painted(background, t, shell_block) ? solid.polyhedron_volume(t) : 0;
        hollow_volume +=
            painted(background, t, hollow_block) ? solid.polyhedron_volume(t) : 0;
        if (!classified(solid, t))
            continue;
        const Point<3> centre = solid.polyhedron_barycenter(t);
        const bool in_outer = strictly_inside(centre, low, high);
        const bool in_hole = strictly_inside(centre, hole_low, hole_high);
        EXPECT_EQ(painted(background, t, shell_block), in_outer) << centre.string();
        EXPECT_EQ(painted(background, t, hollow_block), in_outer && !in_hole)
            << centre.string();
    }
    const double outer_volume = 2.2 * 2.0 * 1.7, hole_volume = 0.5 * 0.8 * 0.5;
    EXPECT_NEAR(shell_volume, outer_volume, 1e-12);
    EXPECT_NEAR(hollow_volume, outer_volume - hole_volume, 1e-12);
    ASSERT_EQ(background.validity_problems(), "");
    // Paintings survive a later insertion on the pieces of their tetrahedra,
    // and a painting made at once after it, while the solid catches up with
    // the insertion, agrees with them.
    inserter.insert_surface(*box_quad(2, 1.45, {{0, 0}}, {{3, 3}}));
    const uuid later_block;
    painter.paint_volume(later_block, {outer->id()}, {});
    ASSERT_EQ(background.validity_problems(), "");
    for (index_t t = 0; t < background.solid().nb_polyhedra(); ++t) {
        if (!classified(background.solid(), t))
            continue;
        const Point<3> centre = background.solid().polyhedron_barycenter(t);
        EXPECT_EQ(painted(background, t, shell_block),
                  strictly_inside(centre, low, high));
        EXPECT_EQ(painted(background, t, later_block),
                  strictly_inside(centre, low, high));
    }
}

TEST(BackgroundSolidPainter, RefusesWhatEnclosesNoVolumeAndPaintsNothing) {
    BackgroundSolid background{box_solid(2)};
    const auto plane = box_quad(2, 0.7, {{0, 0}}, {{2, 2}});
    const auto never_inserted = box_quad(2, 1.3, {{0, 0}}, {{2, 2}});
    BackgroundSolidInserter{background}.insert_surface(*plane);
    const uuid block;
    const std::vector<uuid> only_plane{plane->id()};
    const std::vector<uuid> with_unknown{plane->id(), never_inserted->id()};
    struct Case {
        absl::Span<const uuid> listed;
        std::string message;
    };
    const std::vector<Case> cases{
        {only_plane,
         "[BackgroundSolidPainter::paint_volume] The listed meshes do not enclose a "
         "volume consistently."},
        {{},
         "[BackgroundSolidPainter::paint_volume] No mesh was listed to enclose the "
         "volume of block " +
             block.string() + "."},
        {with_unknown, "[BackgroundSolidPainter::paint_volume] Mesh " +
                           never_inserted->id().string() +
                           " was not inserted into the background solid."}};
    const uuid other_block;
    for (const auto& c : cases) {
        try {
            BackgroundSolidPainter{background}.paint_volume(block, c.listed, {});
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const QuarzelException& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        // Painting all at once fails alike, before any block is painted.
        try {
            const std::vector<PaintedVolume> volumes{
                {other_block, {plane->id()}, {}},
                {block, {c.listed.begin(), c.listed.end()}, {}}};
            BackgroundSolidPainter{background}.paint_volumes(volumes);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const QuarzelException& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    for (index_t t = 0; t < background.solid().nb_polyhedra(); ++t) {
        EXPECT_TRUE(background.component_blocks(t).empty());
    }
}

// A layered box [0, 3]^3: horizons at z = 0.6, 1.3 and 2.2, a vertical fault
// x = 1.4 from the bottom up to z = 1.7, which ends inside the third layer.
// Blocks: the two lowest layers are split by the fault; the third holds the
// fault's upper part as an internal surface; the top layer is whole. Block
// boundaries are separate meshes cut where surfaces meet, as in a model.
TEST(BackgroundSolidPainter, LayeredBoxWithAFaultEndingInsideABlock) {
    BackgroundSolid background{box_solid(3)};
    const double fault_x = 1.4, fault_top = 1.7;
    const std::array<double, 5> levels{{0.0, 0.6, 1.3, 2.2, 3.0}};
    struct Block {
        uuid id;
        double x_low, x_high, z_low, z_high;
        std::vector<uuid> boundaries;
        std::vector<std::unique_ptr<TriangulatedSurface<3>>> internal;
    };
    std::vector<Block> blocks;
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> meshes;
    auto add = [&](std::unique_ptr<TriangulatedSurface<3>> mesh) {
        meshes.push_back(std::move(mesh));
        return meshes.back()->id();
    };
    // Horizons, split by the fault where it crosses them.
    std::vector<std::array<uuid, 2>> horizon_parts;
    for (int h = 1; h <= 3; ++h) {
        const double z = levels[h];
        if (z < fault_top) {
            horizon_parts.push_back({{add(box_quad(2, z, {{0, 0}}, {{fault_x, 3}})),
                                      add(box_quad(2, z, {{fault_x, 0}}, {{3, 3}}))}});
        } else {
            const uuid whole = add(box_quad(2, z, {{0, 0}}, {{3, 3}}));
            horizon_parts.push_back({{whole, whole}});
        }
    }
    for (int layer = 0; layer < 4; ++layer) {
        const double z0 = levels[layer], z1 = levels[layer + 1];
        const bool split = z1 <= fault_top;
        const int nb_parts = split ? 2 : 1;
        for (int part = 0; part < nb_parts; ++part) {
            Block block;
            block.x_low = split && part == 1 ? fault_x : 0.0;
            block.x_high = split && part == 0 ? fault_x : 3.0;
            block.z_low = z0;
            block.z_high = z1;
            // Box sides of this block (the fault instead of a side where it
            // splits the layer), then its horizons.
            for (double x : {block.x_low, block.x_high}) {
                block.boundaries.push_back(add(box_quad(0, x, {{0, z0}}, {{3, z1}})));
            }
            for (double y : {0.0, 3.0}) {
                block.boundaries.push_back(
                    add(box_quad(1, y, {{block.x_low, z0}}, {{block.x_high, z1}})));
            }
            for (int h : {layer - 1, layer}) {
                if (h < 0 || h > 2) {
                    block.boundaries.push_back(add(box_quad(
                        2, h < 0 ? 0.0 : 3.0, {{block.x_low, 0}}, {{block.x_high, 3}})));
                } else {
                    block.boundaries.push_back(horizon_parts[h][split ? part : 0]);
                    if (!split && levels[h + 1] < fault_top) {
                        // A whole block above a split horizon: both parts.
                        block.boundaries.push_back(horizon_parts[h][1]);
                    }
                }
            }
            if (!split && z0 < fault_top && fault_top < z1) {
                block.internal.push_back(
                    box_quad(0, fault_x, {{0, z0}}, {{3, fault_top}}));
            }
            blocks.push_back(std::move(block));
        }
    }
    BackgroundSolidInserter inserter{background};
    for (const auto& mesh : meshes)
        inserter.insert_surface(*mesh);
    for (const auto& block : blocks) {
        for (const auto& mesh : block.internal)
            inserter.insert_surface(*mesh);
    }
    ASSERT_EQ(background.validity_problems(), "");

    BackgroundSolidPainter painter{background};
    for (const auto& block : blocks) {
        std::vector<InternalMeshPair> internal;
        for (const auto& mesh : block.internal) {
            internal.emplace_back(std::cref(*mesh), true);
            internal.emplace_back(std::cref(*mesh), false);
        }
        painter.paint_volume(block.id, block.boundaries, internal);
    }
    // All blocks at once, under other ids, paint what they paint one
    // after the other.
    std::vector<PaintedVolume> volumes;
    for (const auto& block : blocks) {
        PaintedVolume volume{uuid{}, block.boundaries, {}};
        for (const auto& mesh : block.internal) {
            volume.internal_meshes.emplace_back(std::cref(*mesh), true);
            volume.internal_meshes.emplace_back(std::cref(*mesh), false);
        }
        volumes.push_back(std::move(volume));
    }
    painter.paint_volumes(volumes);
    const auto& solid = background.solid();
    for (index_t t = 0; t < solid.nb_polyhedra(); ++t) {
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            EXPECT_EQ(painted(background, t, volumes[b].block_id),
                      painted(background, t, blocks[b].id));
        }
    }
    std::vector<double> block_volumes(blocks.size(), 0.0);
    for (index_t t = 0; t < solid.nb_polyhedra(); ++t) {
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (painted(background, t, blocks[b].id))
                block_volumes[b] += solid.polyhedron_volume(t);
        }
        if (!classified(solid, t))
            continue;
        const Point<3> c = solid.polyhedron_barycenter(t);
        index_t nb_blocks = 0;
        for (const auto& block : blocks) {
            const bool inside = c.value(0) > block.x_low && c.value(0) < block.x_high &&
                                c.value(2) > block.z_low && c.value(2) < block.z_high;
            EXPECT_EQ(painted(background, t, block.id), inside) << c.string();
            nb_blocks += inside;
        }
        // Each block under its two ids.
        EXPECT_EQ(background.component_blocks(t).size(), 2 * nb_blocks);
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const auto& block = blocks[b];
        EXPECT_NEAR(block_volumes[b],
                    (block.x_high - block.x_low) * 3.0 * (block.z_high - block.z_low),
                    1e-12);
    }
}

}  // namespace
}  // namespace detail
}  // namespace lithra
