/*
 * Runs save_vtk end to end on a one-triangle 2D surface, a one-tetrahedron solid and a 4 x 3 x 2
 * regular grid, reading each written file back as text and searching it for expected fragments.
 * The mesh library is initialized once for the suite, before any mesh is built.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/mesh_library.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/mesh/vtk_file.h"

namespace lithra {
namespace {

// Reads the whole file as text. An unreadable path gives an empty string, which makes the later
// find checks fail.
std::string read(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class VtkFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QuarzelMeshLibrary::initialize(); }
};

TEST_F(VtkFile, WritesEachMeshKindWithItsNumericAttributes) {
    auto surface = TriangulatedSurface<2>::create();
    {
        auto builder = TriangulatedSurfaceBuilder<2>::create(*surface);
        builder->create_point(Point<2>{{0, 0}});
        builder->create_point(Point<2>{{1, 0}});
        builder->create_point(Point<2>{{0, 1}});
        builder->create_triangle({0, 1, 2});
    }
    // The double attribute must appear as an array named field, while the uuid polygon attribute
    // must not appear anywhere in the file.
    surface->vertex_attribute_manager()
        .find_or_create_attribute<VariableAttribute, double>("field", 1.5);
    surface->polygon_attribute_manager()
        .find_or_create_attribute<VariableAttribute, uuid>("skipped", uuid{});
    // The name has no extension, so the single returned path must have .vtp appended.
    const auto surface_files = save_vtk(*surface, ::testing::TempDir() + "surface");
    ASSERT_EQ(surface_files.size(), 1u);
    EXPECT_NE(surface_files[0].find(".vtp"), std::string::npos);
    const auto surface_text = read(surface_files[0]);
    EXPECT_NE(surface_text.find("NumberOfPolys=\"1\""), std::string::npos);
    EXPECT_NE(surface_text.find("Name=\"field\""), std::string::npos);
    EXPECT_EQ(surface_text.find("skipped"), std::string::npos);

    auto solid = TetrahedralSolid<3>::create();
    {
        auto builder = TetrahedralSolidBuilder<3>::create(*solid);
        for (const auto& xyz :
             {std::array<double, 3>{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
            builder->create_point(Point<3>{xyz});
        }
        builder->create_tetrahedron({0, 1, 2, 3});
    }
    // The name already carries .vtu; indexing [0] relies on exactly one file being returned.
    const auto solid_text = read(save_vtk(*solid, ::testing::TempDir() + "solid.vtu")[0]);
    EXPECT_NE(solid_text.find("NumberOfCells=\"1\""), std::string::npos);

    LightRegularGrid<3> grid{Point<3>{{0, 0, 0}}, {4, 3, 2}, {1.0, 2.0, 0.5}};
    grid.cell_attribute_manager().find_or_create_attribute<VariableAttribute, index_t>(
        "id", 0u);
    const auto grid_text = read(save_vtk(grid, ::testing::TempDir() + "grid")[0]);
    // 4 x 3 x 2 cells give the point ranges 0 to 4, 0 to 3 and 0 to 2.
    EXPECT_NE(grid_text.find("WholeExtent=\"0 4 0 3 0 2\""), std::string::npos);
    EXPECT_NE(grid_text.find("Spacing=\"1 2 0.5\""), std::string::npos);
    // The index_t cell attribute is expected to be written with the UInt32 type.
    EXPECT_NE(grid_text.find("type=\"UInt32\" Name=\"id\""), std::string::npos);

    // A missing folder makes the stream fail, so save_vtk must throw.
    EXPECT_THROW(save_vtk(grid, "/no/such/folder/grid"), QuarzelException);
}

}  // namespace
}  // namespace lithra
