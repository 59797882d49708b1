/*
 * Tests the triangulated surface file format end to end through save_triangulated_surface and
 * load_triangulated_surface. two_triangles builds a small 3D surface with attributes on vertices,
 * polygons and edges for round trips. surface_file writes 2D files field by field with a valid
 * checksum, so faults in the content reach the topology and coordinate checks rather than the CRC
 * check. Every file lives under the test temporary folder, and the mesh library is initialised
 * once before the suite.
 */
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "platform/basic/attribute_type_registry.h"
#include "platform/basic/crc32.h"
#include "platform/mesh/detail/byte_stream.h"
#include "platform/mesh/mesh_library.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/mesh/triangulated_surface_file.h"

namespace lithra {
namespace {

// Two triangles sharing edge (1, 2), with an attribute on every element kind.
std::unique_ptr<TriangulatedSurface<3>> two_triangles() {
    auto surface = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*surface);
    // 1e-300 lies far below what a float can hold, so point 3 compares equal after loading only if
    // coordinates round-trip as full doubles.
    builder->create_point(Point<3>{{0, 0, 0}});
    builder->create_point(Point<3>{{1, 0, 0.5}});
    builder->create_point(Point<3>{{0, 1, -0.25}});
    builder->create_point(Point<3>{{1, 1, 1e-300}});
    // Edge 1 of triangle 0 (1 to 2) and edge 2 of triangle 1 (2 to 1) form the shared edge, which
    // compute_polygon_adjacencies links on both sides.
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
    // The two triangles have 3 + 3 - 1 = 5 edges, and "fault" keeps its default of 7 on each of
    // them.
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
    // Initialises the mesh library once for every test in the suite.
    static void SetUpTestSuite() { QuarzelMeshLibrary::initialize(); }
};

TEST_F(TriangulatedSurfaceFile, RoundTripKeepsGeometryTopologyIdAndAttributes) {
    const auto surface = two_triangles();
    const auto path = temporary_file("round_trip.qz_tsf3d");
    // save returns the single file it wrote, here the target path itself.
    EXPECT_EQ(save_triangulated_surface(*surface, path), std::vector<std::string>{path});

    const auto loaded = load_triangulated_surface<3>(path);
    EXPECT_EQ(loaded->id(), surface->id());
    ASSERT_EQ(loaded->nb_vertices(), 4u);
    ASSERT_EQ(loaded->nb_polygons(), 2u);
    EXPECT_EQ(loaded->point(3), surface->point(3));
    // Local vertex 1 of triangle {1,3,2} is 3. Edge 1 of triangle 0 is shared with triangle 1,
    // while its edge 0 is a border.
    EXPECT_EQ(loaded->polygon_vertex({1, 1}), 3u);
    EXPECT_EQ(loaded->polygon_adjacent({0, 1}), 1u);
    EXPECT_FALSE(loaded->polygon_adjacent({0, 0}).has_value());

    const auto depth = loaded->vertex_attribute_manager().find_attribute<double>("depth");
    EXPECT_EQ(depth->value(3), 42.0);
    EXPECT_EQ(depth->value(0), -1.0);
    EXPECT_TRUE(depth->properties().interpolable);
    EXPECT_EQ(loaded->polygon_attribute_manager().find_attribute<uuid>("owner")->value(1),
              uuid{"00000000-0000-0000-0000-000000000007"});
    // Edge 4 is the last of the five edges.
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
    // Every seventh prefix length, from the empty file up to one short of the full file, must be
    // refused.
    for (std::size_t size = 0; size < good.size(); size += 7) {
        expect_refused({good.begin(), good.begin() + size}, "truncation");
    }
    std::mt19937 random(5);
    for (int trial = 0; trial < 50; ++trial) {
        auto flipped = good;
        // XOR with 1 to 255 always changes the byte, so each trial really damages the file; the
        // fixed seed keeps failures reproducible.
        flipped[random() % flipped.size()] ^= static_cast<char>(1 + random() % 255);
        expect_refused(flipped, "a flipped byte");
        // Up to 399 random bytes, at worst an empty file.
        std::vector<char> noise(random() % 400);
        for (auto& byte : noise)
            byte = static_cast<char>(random());
        expect_refused(noise, "random bytes");
    }
    // A valid 3D file read as 2D, then a path that does not exist.
    EXPECT_THROW(load_triangulated_surface<2>(path), QuarzelException);
    EXPECT_THROW(load_triangulated_surface<3>(temporary_file("absent.qz_tsf3d")),
                 QuarzelException);
}

// surface_file: the bytes of a 2D surface file with the given content and
// no attribute, with a valid checksum.
std::vector<char> surface_file(const std::vector<std::array<double, 2>>& points,
                               const std::vector<std::array<index_t, 3>>& triangles,
                               const std::vector<index_t>& adjacents) {
    // Fixed header: version 1, dimension 2, id high 1 and low 2. Each attribute block below is a
    // single zero, which the loader accepts as empty, as the valid case shows.
    detail::ByteWriter out;
    out.put_bytes({"QZTSF\0\0\0", 8});
    out.put<std::uint32_t>(1);
    out.put<std::uint32_t>(2);
    out.put<std::uint64_t>(1);
    out.put<std::uint64_t>(2);
    out.put<std::uint32_t>(static_cast<std::uint32_t>(points.size()));
    for (const auto& point : points) {
        out.put<double>(point[0]);
        out.put<double>(point[1]);
    }
    out.put<std::uint32_t>(static_cast<std::uint32_t>(triangles.size()));
    for (const auto& triangle : triangles) {
        for (const index_t vertex : triangle)
            out.put<std::uint32_t>(vertex);
    }
    for (const index_t adjacent : adjacents)
        out.put<std::uint32_t>(adjacent);
    for (int block = 0; block < 3; ++block)
        out.put<std::uint32_t>(0);
    out.put<std::uint32_t>(crc32(out.bytes()));
    return out.bytes();
}

TEST_F(TriangulatedSurfaceFile, RefusesContentThatIsNotASurface) {
    // The unit square as triangles (0, 1, 2) and (0, 2, 3), adjacent across
    // the diagonal: edge 2 of the first, edge 0 of the second.
    const std::vector<std::array<double, 2>> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<std::array<index_t, 3>> two{{0, 1, 2}, {0, 2, 3}};
    // fault is a text the error message must contain; an empty one means the file must load.
    struct Case {
        const char* name;
        std::vector<std::array<double, 2>> points;
        std::vector<std::array<index_t, 3>> triangles;
        std::vector<index_t> adjacents;
        const char* fault;  // empty: the file loads
    };
    const double nan = std::nan("");
    // In the valid row, entry 2 (edge 2 of triangle 0, from 2 to 0) and entry 3 (edge 0 of
    // triangle 1, from 0 to 2) point at each other. In "no shared edge", entry 0 claims edge 0 to
    // 1, which triangle 1 lacks.
    const std::vector<Case> cases{
        {"valid", square, two, {NO_ID, NO_ID, 1, 0, NO_ID, NO_ID}, ""},
        {"repeated vertex", square, {{0, 1, 1}, {0, 2, 3}}, std::vector<index_t>(6, NO_ID),
         "triangle 0 repeats vertex 1"},
        {"no shared edge", square, {{0, 1, 2}, {0, 2, 3}}, {1, NO_ID, NO_ID, 0, NO_ID, NO_ID},
         "triangle 0 is adjacent to triangle 1 across its edge 0 (vertices 0 and 1), which "
         "triangle 1 does not have"},
        {"adjacent to itself", square, two, {NO_ID, NO_ID, 0, NO_ID, NO_ID, NO_ID},
         "triangle 0 is adjacent to triangle 0"},
        {"one way", square, two, {NO_ID, NO_ID, 1, NO_ID, NO_ID, NO_ID},
         "triangle 0 is adjacent to triangle 1 across the edge from vertex 2 to 0, but "
         "triangle 1 is not adjacent to it"},
        {"NaN coordinate", {{0, 0}, {1, nan}, {1, 1}}, {{0, 1, 2}}, {NO_ID, NO_ID, NO_ID},
         "vertex 1 has a coordinate that is not finite"},
        {"infinite coordinate", {{0, 0}, {1, 0}, {HUGE_VAL, 1}}, {{0, 1, 2}},
         {NO_ID, NO_ID, NO_ID}, "vertex 2 has a coordinate that is not finite"},
    };
    const auto path = temporary_file("content.qz_tsf2d");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case overwrites the same file.
        write_bytes(path, surface_file(test.points, test.triangles, test.adjacents));
        if (std::string(test.fault).empty()) {
            const auto loaded = load_triangulated_surface<2>(path);
            // The adjacency from triangle 1 back to triangle 0 came through the load.
            EXPECT_EQ(loaded->polygon_adjacent({1, 0}), 0u);
            continue;
        }
        try {
            load_triangulated_surface<2>(path);
            ADD_FAILURE() << "loaded";
        } catch (const QuarzelException& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(test.fault), std::string::npos) << message;
        }
    }
    // What the loader refuses is not saved either.
    auto one_way = TriangulatedSurface<2>::create();
    auto builder = TriangulatedSurfaceBuilder<2>::create(*one_way);
    for (const auto& point : square)
        builder->create_point(Point<2>{{point[0], point[1]}});
    builder->create_triangles(two);
    builder->set_polygon_adjacent({0, 2}, 1);
    const auto unsaved = temporary_file("one_way.qz_tsf2d");
    // Removed first so a file left by an earlier test run cannot satisfy the existence check.
    std::remove(unsaved.c_str());
    EXPECT_THROW(save_triangulated_surface(*one_way, unsaved), QuarzelException);
    EXPECT_FALSE(std::filesystem::exists(unsaved));
    // Completing the adjacency leaves only the NaN point to refuse; restoring the point lets the
    // save succeed.
    builder->set_polygon_adjacent({1, 0}, 0);
    builder->set_point(3, Point<2>{{0, nan}});
    EXPECT_THROW(save_triangulated_surface(*one_way, unsaved), QuarzelException);
    builder->set_point(3, Point<2>{{0, 1}});
    save_triangulated_surface(*one_way, unsaved);
    EXPECT_EQ(load_triangulated_surface<2>(unsaved)->polygon_adjacent({1, 0}), 0u);

    // A folder is not a file.
    try {
        // The temporary folder itself, passed as a file name.
        load_triangulated_surface<2>(::testing::TempDir());
        ADD_FAILURE() << "a folder was loaded";
    } catch (const QuarzelException& error) {
        EXPECT_NE(std::string(error.what()).find("it is a directory"), std::string::npos)
            << error.what();
    }
}

TEST_F(TriangulatedSurfaceFile, SavesTheSameBytesTwiceAndLeavesOtherFilesAlone) {
    // The same record values with other padding bytes, as memory may hold
    // them, must give the same file.
    const auto path = temporary_file("reproducible.qz_tsf3d");
    std::vector<std::vector<char>> saved;
    const auto surface = two_triangles();
    // Two passes whose attribute buffers differ only in their padding bytes, and the saved files
    // must match byte for byte. "corner" is deleted first so each pass adopts a fresh attribute.
    for (const char junk : {'\0', '\xA5'}) {
        surface->vertex_attribute_manager().delete_attribute("corner");
        // The buffer is filled with the junk byte, then only the two fields of each PolygonVertex
        // are copied at their offsets, so any padding keeps the junk.
        std::vector<char> values(4 * sizeof(PolygonVertex), junk);
        for (index_t v = 0; v < 4; ++v) {
            const PolygonVertex corner{v, 1};
            std::memcpy(values.data() + v * sizeof(PolygonVertex) +
                            offsetof(PolygonVertex, polygon_id),
                        &corner.polygon_id, sizeof(index_t));
            std::memcpy(values.data() + v * sizeof(PolygonVertex) +
                            offsetof(PolygonVertex, vertex_id),
                        &corner.vertex_id, sizeof(local_index_t));
        }
        // Built through the registry from the raw buffer, so the junk padding reaches the
        // attribute as stored in memory.
        surface->vertex_attribute_manager().adopt_attribute(
            AttributeTypeRegistry::make_attribute(
                "polygon_vertex", "corner", {true, false},
                {values.data(), sizeof(PolygonVertex)}, values));
        save_triangulated_surface(*surface, path);
        saved.push_back(file_bytes(path));
    }
    EXPECT_EQ(saved[0], saved[1]);
    // The field values themselves survive the round trip.
    EXPECT_EQ(load_triangulated_surface<3>(path)
                  ->vertex_attribute_manager()
                  .find_attribute<PolygonVertex>("corner")
                  ->value(3),
              (PolygonVertex{3, 1}));

    // A user's file and folder under the old fixed temporary names survive,
    // and no temporary file is left behind.
    const auto folder = temporary_file("saves/");
    // Starts from an empty folder so the entry count below is exact.
    std::filesystem::remove_all(folder);
    // A folder and a file sit under each target's name plus ".partial", and saving beside them
    // must leave both as they are.
    std::filesystem::create_directories(folder + "b.qz_tsf3d.partial");
    write_bytes(folder + "a.qz_tsf3d.partial", {'m', 'i', 'n', 'e'});
    save_triangulated_surface(*surface, folder + "a.qz_tsf3d");
    save_triangulated_surface(*surface, folder + "b.qz_tsf3d");
    EXPECT_EQ(file_bytes(folder + "a.qz_tsf3d.partial"), (std::vector<char>{'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "b.qz_tsf3d.partial"));
    // The two saved files plus the two existing entries: no temporary file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              4);
}

}  // namespace
}  // namespace lithra
