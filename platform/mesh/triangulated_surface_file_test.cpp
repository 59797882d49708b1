#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "platform/mesh/mesh_library.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/mesh/triangulated_surface_file.h"

namespace lithra {
namespace {

// Two triangles sharing edge (1, 2), with an attribute on every element kind.
std::unique_ptr<TriangulatedSurface<3>> two_triangles() {
    auto surface = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*surface);
    builder->create_point(Point<3>{{0, 0, 0}});
    builder->create_point(Point<3>{{1, 0, 0.5}});
    builder->create_point(Point<3>{{0, 1, -0.25}});
    builder->create_point(Point<3>{{1, 1, 1e-300}});
    builder->create_triangle({0, 1, 2});
    builder->create_triangle({1, 3, 2});
    builder->compute_polygon_adjacencies();
    auto depth = surface->vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, double>("depth", -1.0,
                                                                          {false, true});
    depth->set_value(3, 42.0);
    auto owner = surface->polygon_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, uuid>("owner", uuid{},
                                                                        {true, false});
    owner->set_value(1, uuid{"00000000-0000-0000-0000-000000000007"});
    surface->edges()
        .edge_attribute_manager()
        .find_or_create_attribute<VariableAttribute, index_t>("fault", 7u);
    return surface;
}

std::string temporary_file(const std::string& name) {
    return ::testing::TempDir() + name;
}

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class TriangulatedSurfaceFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QuarzelMeshLibrary::initialize(); }
};

TEST_F(TriangulatedSurfaceFile, RoundTripKeepsGeometryTopologyIdAndAttributes) {
    const auto surface = two_triangles();
    const auto path = temporary_file("round_trip.qz_tsf3d");
    EXPECT_EQ(save_triangulated_surface(*surface, path), std::vector<std::string>{path});

    const auto loaded = load_triangulated_surface<3>(path);
    EXPECT_EQ(loaded->id(), surface->id());
    ASSERT_EQ(loaded->nb_vertices(), 4u);
    ASSERT_EQ(loaded->nb_polygons(), 2u);
    EXPECT_EQ(loaded->point(3), surface->point(3));
    EXPECT_EQ(loaded->polygon_vertex({1, 1}), 3u);
    EXPECT_EQ(loaded->polygon_adjacent({0, 1}), 1u);
    EXPECT_FALSE(loaded->polygon_adjacent({0, 0}).has_value());

    const auto depth = loaded->vertex_attribute_manager().find_attribute<double>("depth");
    EXPECT_EQ(depth->value(3), 42.0);
    EXPECT_EQ(depth->value(0), -1.0);
    EXPECT_TRUE(depth->properties().interpolable);
    EXPECT_EQ(loaded->polygon_attribute_manager().find_attribute<uuid>("owner")->value(1),
              uuid{"00000000-0000-0000-0000-000000000007"});
    EXPECT_EQ(
        loaded->edges().edge_attribute_manager().find_attribute<index_t>("fault")->value(
            4),
        7u);
}

TEST_F(TriangulatedSurfaceFile, DamagedFilesRaiseAnErrorNamingTheFile) {
    const auto path = temporary_file("damaged.qz_tsf3d");
    save_triangulated_surface(*two_triangles(), path);
    const auto good = file_bytes(path);
    const auto damaged = temporary_file("damaged_copy.qz_tsf3d");

    auto expect_refused = [&](const std::vector<char>& bytes, const std::string& what) {
        write_bytes(damaged, bytes);
        try {
            load_triangulated_surface<3>(damaged);
            ADD_FAILURE() << what << " was accepted";
        } catch (const QuarzelException& error) {
            EXPECT_NE(std::string(error.what()).find(damaged), std::string::npos) << what;
        }
    };
    for (std::size_t size = 0; size < good.size(); size += 7) {
        expect_refused({good.begin(), good.begin() + size}, "truncation");
    }
    std::mt19937 random(5);
    for (int trial = 0; trial < 50; ++trial) {
        auto flipped = good;
        flipped[random() % flipped.size()] ^= static_cast<char>(1 + random() % 255);
        expect_refused(flipped, "a flipped byte");
        std::vector<char> noise(random() % 400);
        for (auto& byte : noise)
            byte = static_cast<char>(random());
        expect_refused(noise, "random bytes");
    }
    EXPECT_THROW(load_triangulated_surface<2>(path), QuarzelException);
    EXPECT_THROW(load_triangulated_surface<3>(temporary_file("absent.qz_tsf3d")),
                 QuarzelException);
}

}  // namespace
}  // namespace lithra
