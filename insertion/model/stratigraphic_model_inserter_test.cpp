#include "insertion/model/stratigraphic_model_inserter.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "insertion/implicit_insertion_library.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/vector.h"
#include "platform/geosciences/stratigraphic_model_builder.h"
#include "platform/geosciences/structural_model_builder.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/mesh/triangulated_surface_file.h"
#include "tests/scenarios/faulted_box_model.h"

namespace lithra {
namespace {

namespace fs = std::filesystem;

// In a fresh folder for the output files while it lives.
class ScratchFolder {
public:
    ScratchFolder() : previous_(fs::current_path()) {
        path_ = fs::temp_directory_path() /
                ("lithra_model_inserter_" + std::to_string(::testing::UnitTest::GetInstance()
                                                               ->random_seed()) +
                 "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
        fs::current_path(path_);
    }
    ~ScratchFolder() {
        fs::current_path(previous_);
        fs::remove_all(path_);
    }
    bool has(const std::string& name) const { return fs::exists(path_ / name); }

private:
    fs::path previous_;
    fs::path path_;
};

// rectangle: two triangles at stratigraphic coordinate w over [u0, u1] x
// [v0, v1], normals up.
std::unique_ptr<TriangulatedSurface<3>> rectangle(double u0, double u1, double v0, double v1,
                                                  double w) {
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    builder->create_point(Point<3>{{u0, v0, w}});
    builder->create_point(Point<3>{{u1, v0, w}});
    builder->create_point(Point<3>{{u1, v1, w}});
    builder->create_point(Point<3>{{u0, v1, w}});
    builder->create_triangle({{0, 1, 2}});
    builder->create_triangle({{0, 2, 3}});
    builder->compute_polygon_adjacencies();
    return mesh;
}

class FaultedBoxInsertion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ImplicitInsertionLibrary::initialize();
        box_ = new scenarios::FaultedBox;
        built_ = new scenarios::FaultedBoxModel(
            scenarios::build_faulted_box_model(*box_, {{5, 10, 4}}));
    }
    static void TearDownTestSuite() {
        delete built_;
        delete box_;
    }

    const StratigraphicModel& model() const { return built_->model; }

    // block_holding: the block whose mesh holds every vertex of the surface,
    // nullptr when none does.
    const Block<3>* block_holding(const TriangulatedSurface<3>& surface) const {
        for (const auto& block : model().blocks()) {
            bool all = true;
            for (index_t v = 0; v < surface.nb_vertices() && all; ++v)
                all = model().implicit_value(block, surface.point(v)).has_value();
            if (all)
                return &block;
        }
        return nullptr;
    }

    static scenarios::FaultedBox* box_;
    static scenarios::FaultedBoxModel* built_;
};

scenarios::FaultedBox* FaultedBoxInsertion::box_ = nullptr;
scenarios::FaultedBoxModel* FaultedBoxInsertion::built_ = nullptr;

TEST_F(FaultedBoxInsertion, FlatSurfaceFollowsTheLayersAndStepsAtTheFault) {
    ScratchFolder folder;
    StratigraphicModelInserter inserter{model()};
    const double w = -150;  // halfway between the bottom and middle horizons
    const auto surface = rectangle(-300, 1300, -300, 1300, w);
    inserter.select_stratigraphic_surface_to_insert(*surface);
    ASSERT_EQ(inserter.nb_xyz_surfaces(), 2u);

    // Heights where each part meets the fault, by y.
    std::map<double, double> fault_height[2];
    for (index_t s = 0; s < 2; ++s) {
        const auto& part = inserter.xyz_surface(s);
        ASSERT_GT(part.nb_polygons(), 0u);
        const Block<3>* block = block_holding(part);
        ASSERT_NE(block, nullptr) << "part " << s;
        const bool east = block->id() == built_->east;
        const auto stored = part.vertex_attribute_manager().find_attribute<double>(
            ImplicitStructuralModel::implicit_attribute_name);
        for (index_t v = 0; v < part.nb_vertices(); ++v) {
            const Point<3>& p = part.point(v);
            EXPECT_EQ(stored->value(v), w);
            EXPECT_NEAR(*model().implicit_value(*block, p), w, 1e-6 * box_->unit_thickness)
                << p.string();
            if (std::abs(p.value(0) - box_->fault_x) < 1e-6)
                fault_height[east ? 1 : 0][p.value(1)] = p.value(2);
        }
    }
    ASSERT_FALSE(fault_height[0].empty());
    index_t nb_compared = 0;
    for (const auto& west : fault_height[0]) {
        const auto east = fault_height[1].find(west.first);
        if (east == fault_height[1].end())
            continue;
        ++nb_compared;
        // The field is solved from the picks, so heights are as good as its
        // fit: within a few percent of a unit.
        EXPECT_NEAR(east->second - west.second, box_->throw_height,
                    0.05 * box_->unit_thickness)
            << "y = " << west.first;
    }
    EXPECT_GT(nb_compared, 2u);
    EXPECT_TRUE(folder.has("xyz_surface_to_insert_0.qz_tsf3d"));
    EXPECT_TRUE(folder.has("xyz_surface_to_insert_1.qz_tsf3d"));
    EXPECT_FALSE(folder.has("xyz_surface_to_insert_2.qz_tsf3d"));
}

// block_closed: every edge of the block's boundary triangles (matched by the
// unique vertices of its ends) is shared by exactly two of them.
bool block_closed(const BRep& brep, const Block<3>& block) {
    std::map<std::pair<index_t, index_t>, int> uses;
    for (const auto& surface : brep.boundaries(block)) {
        const auto& mesh = surface.mesh();
        for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
            for (local_index_t k = 0; k < 3; ++k) {
                const auto ends = mesh.polygon_edge_vertices({t, k});
                const index_t u0 = brep.unique_vertex({surface.id(), ends[0]});
                const index_t u1 = brep.unique_vertex({surface.id(), ends[1]});
                if (u0 == NO_ID || u1 == NO_ID)
                    return false;
                ++uses[std::minmax(u0, u1)];
            }
        }
    }
    for (const auto& use : uses) {
        if (use.second != 2)
            return false;
    }
    return !uses.empty();
}

TEST_F(FaultedBoxInsertion, InsertAndBuildSplitsEachBlockAlongTheSurface) {
    ScratchFolder folder;
    StratigraphicModelInserter inserter{model()};
    {
        // Without selection: the model alone, rebuilt.
        const auto [brep, mappings] = inserter.insert_and_build();
        EXPECT_EQ(brep.nb_blocks(), 2u);
    }
    inserter.select_stratigraphic_surface_to_insert(*rectangle(-300, 1300, -300, 1300, -150));
    ASSERT_EQ(inserter.nb_xyz_surfaces(), 2u);
    const auto [brep, mappings] = inserter.insert_and_build();

    EXPECT_EQ(brep.nb_blocks(), 4u);
    double volume = 0;
    for (const auto& block : brep.blocks()) {
        EXPECT_TRUE(block_closed(brep, block)) << block.id().string();
        const auto& mesh = block.mesh();
        for (index_t t = 0; t < mesh.nb_polyhedra(); ++t)
            volume += mesh.polyhedron_volume(t);
    }
    const double box_volume = box_->size_x * box_->size_y * box_->size_z;
    EXPECT_NEAR(volume, box_volume, 1e-9 * box_volume);

    // Each converted piece is a surface of its own; each block is split in two.
    const auto& surfaces = mappings.mapping(Surface<3>::component_type_static());
    for (index_t s = 0; s < 2; ++s) {
        const uuid& id = inserter.xyz_surface(s).id();
        ASSERT_TRUE(surfaces.has_mapping_input(id));
        EXPECT_EQ(surfaces.in2out(id).size(), 1u);
    }
    EXPECT_NE(surfaces.in2out(inserter.xyz_surface(0).id()),
              surfaces.in2out(inserter.xyz_surface(1).id()));
    const auto& blocks = mappings.mapping(Block<3>::component_type_static());
    for (const auto& block : model().blocks()) {
        ASSERT_TRUE(blocks.has_mapping_input(block.id()));
        EXPECT_EQ(blocks.in2out(block.id()).size(), 2u);
    }
    for (const auto& surface : model().surfaces())
        EXPECT_TRUE(surfaces.has_mapping_input(surface.id())) << surface.id().string();
}

TEST_F(FaultedBoxInsertion, SuccessiveSelectionsKeepTheirFiles) {
    ScratchFolder folder;
    StratigraphicModelInserter inserter{model()};
    inserter.select_stratigraphic_surface_to_insert(*rectangle(-300, 1300, -300, 1300, -150));
    ASSERT_EQ(inserter.nb_xyz_surfaces(), 2u);
    const index_t first_size = inserter.xyz_surface(0).nb_polygons();

    // Nothing to add: no triangle, or wholly outside every block (above the
    // model in stratigraphic space); the earlier files are written again.
    fs::remove("xyz_surface_to_insert_0.qz_tsf3d");
    inserter.select_stratigraphic_surface_to_insert(*TriangulatedSurface<3>::create());
    inserter.select_stratigraphic_surface_to_insert(*rectangle(-300, 1300, -300, 1300, 5000));
    EXPECT_EQ(inserter.nb_xyz_surfaces(), 2u);
    EXPECT_TRUE(folder.has("xyz_surface_to_insert_0.qz_tsf3d"));

    // A second surface, vertical in stratigraphic space, crosses the first:
    // both keep their parts, the first ones under their indices, and the
    // second is cut by the first in the background mesh.
    auto wall = TriangulatedSurface<3>::create();
    {
        auto builder = TriangulatedSurfaceBuilder<3>::create(*wall);
        builder->create_point(Point<3>{{250, -300, -400}});
        builder->create_point(Point<3>{{250, 1300, -400}});
        builder->create_point(Point<3>{{250, 1300, 200}});
        builder->create_point(Point<3>{{250, -300, 200}});
        builder->create_triangle({{0, 1, 2}});
        builder->create_triangle({{0, 2, 3}});
        builder->compute_polygon_adjacencies();
    }
    inserter.select_stratigraphic_surface_to_insert(*wall);
    ASSERT_GE(inserter.nb_xyz_surfaces(), 3u);
    EXPECT_EQ(inserter.xyz_surface(0).nb_polygons(), first_size);
    for (index_t i = 0; i < inserter.nb_xyz_surfaces(); ++i) {
        const std::string name = "xyz_surface_to_insert_" + std::to_string(i) + ".qz_tsf3d";
        ASSERT_TRUE(folder.has(name)) << name;
        const auto saved = load_triangulated_surface<3>(name);
        EXPECT_EQ(saved->nb_polygons(), inserter.xyz_surface(i).nb_polygons()) << name;
    }
    // The wall lies in the west block only (x = 250), split by the first
    // surface: its vertices on w = -150 are shared with that surface's line.
    for (index_t i = 2; i < inserter.nb_xyz_surfaces(); ++i) {
        const auto& part = inserter.xyz_surface(i);
        for (index_t v = 0; v < part.nb_vertices(); ++v)
            EXPECT_NEAR(part.point(v).value(0), 250, 1e-9);
    }
    EXPECT_EQ(inserter.nb_xyz_surfaces(), 4u);
}

// Two stacked blocks whose stratigraphic volumes overlap: the lower one is
// [0, 4]^2 x [0, 2] with (u, v, w) = (x, y, z), the upper one [0, 4]^2 x [2, 4]
// with (u, v, w) = (x / 2, y, z - 1), so it covers u in [0, 2], w in [1, 3].
TEST(StratigraphicModelInserter, StitchesPartsCutOnlyByAnotherBlock) {
    ImplicitInsertionLibrary::initialize();
    ScratchFolder folder;
    StructuralModel structural_model;
    StructuralModelBuilder builder{structural_model};
    const auto ids = detail::build_layered_box(builder, {{4, 4, 4}}, {{4, 4, 2}}, true);
    StratigraphicModel model{ImplicitStructuralModel{std::move(structural_model)}};
    StratigraphicModelBuilder strati_builder{model};
    for (const bool upper : {false, true}) {
        const auto& block = model.block(upper ? ids.upper : ids.lower);
        for (index_t v = 0; v < block.mesh().nb_vertices(); ++v) {
            const Point<3>& p = block.mesh().point(v);
            strati_builder.set_stratigraphic_coordinates(
                block.id(), v,
                upper ? StratigraphicPoint{Point<2>{{p.value(0) / 2, p.value(1)}},
                                           p.value(2) - 1}
                      : StratigraphicPoint{Point<3>{p}});
        }
    }
    StratigraphicModelInserter inserter{model};
    // w = 1.5 lies in both volumes where u < 2; the upper block's side u = 2
    // cuts it inside the lower one, which the lower block must not see.
    inserter.select_stratigraphic_surface_to_insert(*rectangle(-1, 5, -1, 5, 1.5));
    ASSERT_EQ(inserter.nb_xyz_surfaces(), 2u);
    // Each copy is a surface of its own for the rebuild.
    EXPECT_NE(inserter.xyz_surface(0).id(), inserter.xyz_surface(1).id());
    index_t nb_lower = 0;
    for (index_t s = 0; s < 2; ++s) {
        const auto& part = inserter.xyz_surface(s);
        const double z = part.point(0).value(2);
        const bool lower = std::abs(z - 1.5) < 1e-9;
        nb_lower += lower;
        EXPECT_TRUE(lower || std::abs(z - 2.5) < 1e-9) << z;
        // Both cover the whole box, as one consistently oriented piece.
        BoundingBox<3> extent;
        double area = 0;
        for (index_t v = 0; v < part.nb_vertices(); ++v) {
            extent.add_point(part.point(v));
            EXPECT_NEAR(part.point(v).value(2), z, 1e-9);
        }
        for (index_t t = 0; t < part.nb_polygons(); ++t) {
            const auto vs = part.polygon_vertices(t);
            const Vector<3> a{part.point(vs[0]), part.point(vs[1])};
            const Vector<3> b{part.point(vs[0]), part.point(vs[2])};
            area += cross(a, b).value(2) / 2;
        }
        EXPECT_NEAR(std::abs(area), 16, 1e-9);
        EXPECT_NEAR(extent.min().value(0), 0, 1e-12);
        EXPECT_NEAR(extent.max().value(0), 4, 1e-12);
        // Connected through adjacencies: a walk from triangle 0 reaches all.
        std::vector<bool> reached(part.nb_polygons(), false);
        std::vector<index_t> stack{0};
        reached[0] = true;
        index_t nb_reached = 1;
        while (!stack.empty()) {
            const index_t t = stack.back();
            stack.pop_back();
            for (local_index_t k = 0; k < 3; ++k) {
                const auto across = part.polygon_adjacent({t, k});
                if (across && !reached[*across]) {
                    reached[*across] = true;
                    ++nb_reached;
                    stack.push_back(*across);
                }
            }
        }
        EXPECT_EQ(nb_reached, part.nb_polygons());
    }
    EXPECT_EQ(nb_lower, 1u);
}

// A block [0, 2] x [0, 2] x [0, 1] holding a fault x = 1, y in [0.5, 1.5],
// z in [0.25, 0.75] that ends inside it on every side; the block mesh is split
// along the fault, and the east side is thrown down by up to `throw_height`
// (the bump is largest at the fault's centre and vanishes at its tips).
struct InternalFaultBlock {
    static constexpr double throw_height = 0.15;
    std::unique_ptr<StratigraphicModel> model;
    uuid block;
    uuid fault;

    static double bump(const Point<3>& p) {
        const auto hat = [](double t) { return std::max(0.0, 1 - std::abs(t)); };
        return hat((p.value(1) - 1) / 0.5) * hat((p.value(2) - 0.5) / 0.25) *
               hat((p.value(0) - 1) / 0.5);
    }
};

InternalFaultBlock build_internal_fault_block() {
    InternalFaultBlock result;
    BRep brep;
    BRepBuilder builder{brep};
    const std::array<index_t, 3> cells{{8, 8, 4}};
    const std::array<double, 3> lengths{{0.25, 0.25, 0.25}};
    const auto faces = detail::add_box_faces(builder, Point<3>{{0, 0, 0}}, cells, lengths,
                                             {{true, true, true, true, true, true}}, {});
    result.block = builder.add_block();
    for (const auto& face : faces)
        builder.add_surface_block_boundary_relationship(face, result.block);
    result.fault = builder.add_surface();
    builder.update_surface_mesh(
        result.fault,
        detail::make_grid_face(Point<3>{{1, 0.5, 0.25}}, Vector<3>{{{0, 0.25, 0}}},
                               Vector<3>{{{0, 0, 0.25}}}, 4, 2));
    builder.add_surface_block_internal_relationship(result.fault, result.block);

    const auto grid = detail::make_box_solid(Point<3>{{0, 0, 0}}, cells, lengths);
    auto solid = TetrahedralSolid<3>::create();
    auto solid_builder = TetrahedralSolidBuilder<3>::create(*solid);
    std::vector<index_t> east_copy(grid->nb_vertices(), NO_ID);
    for (index_t v = 0; v < grid->nb_vertices(); ++v) {
        const Point<3>& p = grid->point(v);
        solid_builder->create_point(p);
        const bool inside_fault = p.value(0) == 1 && p.value(1) > 0.5 && p.value(1) < 1.5 &&
                                  p.value(2) > 0.25 && p.value(2) < 0.75;
        east_copy[v] = inside_fault ? NO_ID - 1 : v;
    }
    for (index_t v = 0; v < grid->nb_vertices(); ++v) {
        if (east_copy[v] == NO_ID - 1)
            east_copy[v] = solid_builder->create_point(grid->point(v));
    }
    for (index_t t = 0; t < grid->nb_polyhedra(); ++t) {
        auto vertices = grid->polyhedron_vertices(t);
        const bool east = grid->polyhedron_barycenter(t).value(0) > 1;
        std::array<index_t, 4> corners;
        for (local_index_t k = 0; k < 4; ++k)
            corners[k] = east ? east_copy[vertices[k]] : vertices[k];
        solid_builder->create_tetrahedron(corners);
    }
    solid_builder->compute_polyhedron_adjacencies();
    const index_t nb_shared = grid->nb_vertices();
    builder.update_block_mesh(result.block, std::move(solid));

    result.model = std::make_unique<StratigraphicModel>(
        ImplicitStructuralModel{StructuralModel{std::move(brep)}});
    StratigraphicModelBuilder strati_builder{*result.model};
    const auto& mesh = result.model->block(result.block).mesh();
    for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
        const Point<3>& p = mesh.point(v);
        // Fault vertices are kept by the west side, their copies are east.
        const bool east = v >= nb_shared || p.value(0) > 1;
        strati_builder.set_stratigraphic_coordinates(
            result.block, v,
            StratigraphicPoint{Point<2>{{p.value(0), p.value(1)}},
                               p.value(2) - (east ? InternalFaultBlock::throw_height *
                                                        InternalFaultBlock::bump(p)
                                                  : 0.0)});
    }
    return result;
}

TEST(StratigraphicModelInserter, SurfaceCrossingAFaultEndingInsideItsBlock) {
    ImplicitInsertionLibrary::initialize();
    ScratchFolder folder;
    const auto built = build_internal_fault_block();
    StratigraphicModelInserter inserter{*built.model};
    inserter.select_stratigraphic_surface_to_insert(*rectangle(-1, 3, -1, 3, 0.5));
    // The fault only slits the surface: one part, torn along the fault.
    ASSERT_EQ(inserter.nb_xyz_surfaces(), 1u);
    const auto& part = inserter.xyz_surface(0);
    // Away from the thrown part of the east side, w is z: the part is flat.
    // At the fault's centre it has two lips: the west one at z = 0.5, the
    // east one where the east field (0.35 at z = 0.5, 0.75 at z = 0.75) is 0.5.
    index_t nb_west_lip = 0;
    index_t nb_east_lip = 0;
    for (index_t v = 0; v < part.nb_vertices(); ++v) {
        const Point<3>& p = part.point(v);
        const bool thrown = p.value(0) >= 1 && p.value(0) < 1.5 && p.value(1) > 0.5 &&
                            p.value(1) < 1.5;
        if (!thrown) {
            EXPECT_NEAR(p.value(2), 0.5, 1e-9) << p.string();
        }
        if (std::abs(p.value(0) - 1) < 1e-12 && std::abs(p.value(1) - 1) < 1e-12) {
            if (std::abs(p.value(2) - 0.5) < 1e-9)
                ++nb_west_lip;
            if (std::abs(p.value(2) - 0.59375) < 1e-9)
                ++nb_east_lip;
        }
    }
    EXPECT_EQ(nb_west_lip, 1u);
    EXPECT_EQ(nb_east_lip, 1u);
}

}  // namespace
}  // namespace lithra
