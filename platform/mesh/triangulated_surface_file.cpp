#include "platform/mesh/triangulated_surface_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/basic/crc32.h"
#include "platform/mesh/detail/attribute_block.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace {

constexpr char MAGIC[8] = {'Q', 'Z', 'T', 'S', 'F', '\0', '\0', '\0'};
constexpr std::uint32_t VERSION = 1;

std::vector<char> read_file(const std::string& filename) {
    std::ifstream file(filename, std::ios::binary);
    if (!file) {
        throw QuarzelException("[load_triangulated_surface] Cannot open \"", filename,
                               "\" for reading.");
    }
    return std::vector<char>(std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>());
}

void write_file(const std::string& filename, const std::vector<char>& bytes) {
    const std::string temporary = filename + ".partial";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            throw QuarzelException("[save_triangulated_surface] Cannot write \"",
                                   filename, "\".");
        }
    }
    if (std::rename(temporary.c_str(), filename.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw QuarzelException("[save_triangulated_surface] Cannot write \"", filename,
                               "\".");
    }
}

}  // namespace

template <index_t dimension>
std::vector<std::string> save_triangulated_surface(
    const TriangulatedSurface<dimension>& surface, absl::string_view filename) {
    detail::ByteWriter out;
    out.put_bytes(MAGIC);
    out.put<std::uint32_t>(VERSION);
    out.put<std::uint32_t>(dimension);
    out.put<std::uint64_t>(surface.id().high());
    out.put<std::uint64_t>(surface.id().low());
    out.put<std::uint32_t>(surface.nb_vertices());
    for (index_t v = 0; v < surface.nb_vertices(); ++v) {
        for (local_index_t axis = 0; axis < dimension; ++axis) {
            out.put<double>(surface.point(v).value(axis));
        }
    }
    out.put<std::uint32_t>(surface.nb_polygons());
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        for (local_index_t k = 0; k < 3; ++k) {
            out.put<std::uint32_t>(surface.polygon_vertex({t, k}));
        }
    }
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        for (local_index_t k = 0; k < 3; ++k) {
            out.put<std::uint32_t>(surface.polygon_adjacent({t, k}).value_or(NO_ID));
        }
    }
    detail::write_attribute_block(surface.vertex_attribute_manager(), out);
    detail::write_attribute_block(surface.polygon_attribute_manager(), out);
    detail::write_attribute_block(surface.edges().edge_attribute_manager(), out);
    out.put<std::uint32_t>(crc32(out.bytes()));

    const std::string name(filename);
    write_file(name, out.bytes());
    return {name};
}

template <index_t dimension>
std::unique_ptr<TriangulatedSurface<dimension>> load_triangulated_surface(
    absl::string_view filename) {
    const std::string name(filename);
    const std::vector<char> bytes = read_file(name);
    detail::ByteReader in(bytes, name, "load_triangulated_surface");

    const auto magic = in.take(sizeof(MAGIC), "file signature");
    if (!std::equal(magic.begin(), magic.end(), MAGIC)) {
        in.fail("it is not a triangulated surface file (wrong signature)");
    }
    if (bytes.size() < sizeof(MAGIC) + 4) {
        in.fail("it is truncated");
    }
    const auto stored_crc = [&] {
        std::uint32_t crc;
        std::memcpy(&crc, bytes.data() + bytes.size() - 4, 4);
        return crc;
    }();
    if (crc32({bytes.data(), bytes.size() - 4}) != stored_crc) {
        in.fail("its checksum does not match (the file is truncated or corrupted)");
    }
    const auto version = in.get<std::uint32_t>("version");
    if (version != VERSION) {
        in.fail(absl::StrCat("its version ", version, " is not supported (expected ",
                             VERSION, ")"));
    }
    const auto file_dimension = in.get<std::uint32_t>("dimension");
    if (file_dimension != dimension) {
        in.fail(absl::StrCat("it holds a ", file_dimension, "D surface, not a ",
                             dimension, "D one"));
    }
    const auto high = in.get<std::uint64_t>("mesh id");
    const auto low = in.get<std::uint64_t>("mesh id");

    const auto nb_vertices = in.get<std::uint32_t>("vertex count");
    if (std::uint64_t(nb_vertices) * dimension * sizeof(double) > in.remaining()) {
        in.fail("it is truncated while reading the vertices");
    }
    std::vector<Point<dimension>> points(nb_vertices);
    for (auto& point : points) {
        for (local_index_t axis = 0; axis < dimension; ++axis) {
            point.set_value(axis, in.get<double>("vertices"));
        }
    }
    const auto nb_triangles = in.get<std::uint32_t>("triangle count");
    if (std::uint64_t(nb_triangles) * 6 * sizeof(std::uint32_t) > in.remaining()) {
        in.fail("it is truncated while reading the triangles");
    }
    std::vector<std::array<index_t, 3>> triangles(nb_triangles);
    for (index_t t = 0; t < nb_triangles; ++t) {
        for (auto& vertex : triangles[t]) {
            vertex = in.get<std::uint32_t>("triangles");
            if (vertex >= nb_vertices) {
                in.fail(absl::StrCat("triangle ", t, " refers to vertex ", vertex, " of ",
                                     nb_vertices));
            }
        }
    }
    std::vector<index_t> adjacents(3 * std::size_t(nb_triangles));
    for (std::size_t e = 0; e < adjacents.size(); ++e) {
        adjacents[e] = in.get<std::uint32_t>("adjacencies");
        if (adjacents[e] != NO_ID && adjacents[e] >= nb_triangles) {
            in.fail(absl::StrCat("triangle ", e / 3, " is adjacent to triangle ",
                                 adjacents[e], " of ", nb_triangles));
        }
    }

    auto surface = TriangulatedSurface<dimension>::create();
    auto builder = TriangulatedSurfaceBuilder<dimension>::create(*surface);
    builder->set_id(uuid{high, low});
    for (const auto& point : points)
        builder->create_point(point);
    for (const auto& triangle : triangles)
        builder->create_triangle(triangle);
    for (index_t t = 0; t < nb_triangles; ++t) {
        for (local_index_t k = 0; k < 3; ++k) {
            if (adjacents[3 * t + k] != NO_ID) {
                builder->set_polygon_adjacent({t, k}, adjacents[3 * t + k]);
            }
        }
    }
    const std::pair<AttributeManager*, index_t> kinds[] = {
        {&surface->vertex_attribute_manager(), surface->nb_vertices()},
        {&surface->polygon_attribute_manager(), surface->nb_polygons()},
        {&surface->edges().edge_attribute_manager(), surface->edges().nb_edges()}};
    for (const auto& kind : kinds) {
        for (auto& attribute : detail::read_attribute_block(in, kind.second)) {
            kind.first->adopt_attribute(std::move(attribute));
        }
    }
    if (in.remaining() != 4) {
        in.fail("unexpected bytes follow the attributes");
    }
    return surface;
}

template std::vector<std::string> save_triangulated_surface(const TriangulatedSurface<2>&,
                                                            absl::string_view);
template std::vector<std::string> save_triangulated_surface(const TriangulatedSurface<3>&,
                                                            absl::string_view);
template std::unique_ptr<TriangulatedSurface<2>> load_triangulated_surface<2>(
    absl::string_view);
template std::unique_ptr<TriangulatedSurface<3>> load_triangulated_surface<3>(
    absl::string_view);

}  // namespace lithra
