/*
 * Saves and loads a TriangulatedSurface in a checksummed binary layout. Saving first checks the
 * surface with the loader's own rules. It then serialises the surface through a ByteWriter, adds a
 * trailing CRC-32 and passes the bytes to write_file, which replaces the target in one step.
 * Loading reads the whole file and checks the signature, CRC, version and dimension. It then
 * decodes and range-checks every count and index into plain vectors and runs check_topology. Only
 * after all of that does it build the mesh and adopt the attributes.
 */
#include "platform/mesh/triangulated_surface_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/basic/crc32.h"
#include "platform/mesh/detail/attribute_block.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace {

// The loader compares the first eight bytes of a file against all of these, trailing zeros
// included.
constexpr char MAGIC[8] = {'Q', 'Z', 'T', 'S', 'F', '\0', '\0', '\0'};
constexpr std::uint32_t VERSION = 1;

// Reads everything at once so the CRC at the end can be checked before any parsing. The error_code
// overload keeps a missing path from throwing here; such a path fails at the open below instead.
std::vector<char> read_file(const std::string& filename) {
    std::error_code error;
    if (std::filesystem::is_directory(filename, error)) {
        throw QuarzelException("[load_triangulated_surface] Cannot load \"", filename,
                               "\": it is a directory.");
    }
    std::ifstream file(filename, std::ios::binary);
    if (!file) {
        throw QuarzelException("[load_triangulated_surface] Cannot open \"", filename,
                               "\" for reading.");
    }
    std::vector<char> bytes;
    // Any exception from the copy, such as a failed allocation, becomes badbit and so surfaces as
    // the same "Cannot read" error.
    try {
        bytes.assign(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        file.setstate(std::ios::badbit);
    }
    if (file.bad()) {
        throw QuarzelException("[load_triangulated_surface] Cannot read \"", filename,
                               "\".");
    }
    return bytes;
}

// A negative descriptor means none is open. An empty temporary name means no file was created yet,
// so nothing is unlinked.
[[noreturn]] void fail_to_write(const std::string& filename, const std::string& temporary,
                                int descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    throw QuarzelException("[save_triangulated_surface] Cannot write \"", filename, "\".");
}

// write_file writes the bytes to a temporary file of a fresh name beside the
// target (a name of the user's, "X.partial" for instance, is never touched),
// flushes it to the disk, then renames it over the target: a crash or a full
// disk leaves either the old file or the new one, never a truncated one.
void write_file(const std::string& filename, const std::vector<char>& bytes) {
    int descriptor = -1;
    std::string temporary;
    // O_EXCL makes open fail with EEXIST rather than open an existing entry. A file or folder
    // already holding a name is therefore left alone and another name is tried, up to 16 in all;
    // any other error ends the save.
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        temporary = absl::StrCat(filename, ".", uuid{}.string(), ".partial");
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            fail_to_write(filename, "", -1);
    }
    if (descriptor < 0)
        fail_to_write(filename, "", -1);
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop resumes after what was written. EINTR
    // retries, and a zero result fails rather than looping forever.
    while (written < bytes.size()) {
        const auto result =
            ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            fail_to_write(filename, temporary, descriptor);
        written += static_cast<std::size_t>(result);
    }
    // Syncing before the rename keeps the target name from ever pointing at data not yet on the
    // disk.
    if (::fsync(descriptor) != 0)
        fail_to_write(filename, temporary, descriptor);
    // close releases the descriptor even when it fails, hence -1 so there is no second close.
    if (::close(descriptor) != 0)
        fail_to_write(filename, temporary, -1);
    if (std::rename(temporary.c_str(), filename.c_str()) != 0)
        fail_to_write(filename, temporary, -1);
    // The rename itself reaches the disk with the folder.
    const auto folder = std::filesystem::path(filename).parent_path();
    // An empty parent path means the current folder. Errors on the folder are not reported, since
    // the file already stands under its name.
    const int folder_descriptor =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_descriptor >= 0) {
        ::fsync(folder_descriptor);
        ::close(folder_descriptor);
    }
}

// check_topology refuses what the builder would refuse or silently keep:
// triangles repeating a vertex, adjacency across an edge the two triangles
// do not share (or to the triangle itself), adjacency recorded on one side
// only. `fail` throws.
template <typename Fail>
void check_topology(const std::vector<std::array<index_t, 3>>& triangles,
                    const std::vector<index_t>& adjacents, Fail fail) {
    // This pass finishes before the next one, so below no triangle repeats a vertex and at most
    // one edge j of a neighbour can match. Comparing each vertex with the next modulo 3 covers all
    // three pairs.
    for (index_t t = 0; t < triangles.size(); ++t) {
        const auto& triangle = triangles[t];
        for (local_index_t k = 0; k < 3; ++k) {
            if (triangle[k] == triangle[(k + 1) % 3]) {
                fail(absl::StrCat("triangle ", t, " repeats vertex ", triangle[k]));
            }
        }
    }
    // Preconditions: every adjacent other than NO_ID is below triangles.size(), and fail never
    // returns, because shared may still be NO_LID when it indexes adjacents.
    for (index_t t = 0; t < triangles.size(); ++t) {
        for (local_index_t k = 0; k < 3; ++k) {
            const index_t adjacent = adjacents[3 * std::size_t{t} + k];
            if (adjacent == NO_ID)
                continue;
            const index_t a = triangles[t][k];
            const index_t b = triangles[t][(k + 1) % 3];
            const auto& other = triangles[adjacent];
            local_index_t shared = NO_LID;
            // The loop is skipped when adjacent == t, so a triangle adjacent to itself keeps
            // shared at NO_LID and is refused as lacking the edge.
            for (local_index_t j = 0; j < 3 && adjacent != t; ++j) {
                const index_t c = other[j];
                const index_t d = other[(j + 1) % 3];
                if ((c == a && d == b) || (c == b && d == a))
                    shared = j;
            }
            if (shared == NO_LID) {
                fail(absl::StrCat("triangle ", t, " is adjacent to triangle ", adjacent,
                                  " across its edge ", static_cast<int>(k), " (vertices ",
                                  a, " and ", b, "), which triangle ", adjacent,
                                  " does not have"));
            }
            // Example: triangles {0,1,2} and {0,2,3} with adjacents
            // {NO_ID,NO_ID,1,NO_ID,NO_ID,NO_ID}. Edge 2 of triangle 0 joins 2 and 0, and edge 0 of
            // triangle 1 joins 0 and 2, so shared = 0. adjacents[3] is NO_ID rather than 0, so the
            // adjacency is refused.
            if (adjacents[3 * std::size_t{adjacent} + shared] != t) {
                fail(absl::StrCat("triangle ", t, " is adjacent to triangle ", adjacent,
                                  " across the edge from vertex ", a, " to ", b,
                                  ", but triangle ", adjacent, " is not adjacent to it"));
            }
        }
    }
}

}  // namespace

template <index_t dimension>
std::vector<std::string> save_triangulated_surface(
    const TriangulatedSurface<dimension>& surface, absl::string_view filename) {
    // What the loader refuses is not written: a saved file always loads.
    const std::string target(filename);
    // refuse names the target and throws. It also serves as check_topology's fail, so topology
    // faults read the same way as coordinate faults.
    const auto refuse = [&target](const std::string& fault) {
        throw QuarzelException("[save_triangulated_surface] Cannot write \"", target,
                               "\": ", fault, ".");
    };
    for (index_t v = 0; v < surface.nb_vertices(); ++v) {
        for (local_index_t axis = 0; axis < dimension; ++axis) {
            if (!std::isfinite(surface.point(v).value(axis)))
                refuse(absl::StrCat("vertex ", v, " has a coordinate that is not finite"));
        }
    }
    // Laid out as in the file: entry 3t + k holds local vertex k, or the triangle across edge k,
    // with NO_ID where there is none.
    std::vector<std::array<index_t, 3>> triangles(surface.nb_polygons());
    std::vector<index_t> adjacents(3 * std::size_t{surface.nb_polygons()});
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        for (local_index_t k = 0; k < 3; ++k) {
            triangles[t][k] = surface.polygon_vertex({t, k});
            adjacents[3 * std::size_t{t} + k] =
                surface.polygon_adjacent({t, k}).value_or(NO_ID);
        }
    }
    check_topology(triangles, adjacents, refuse);

    // The field order must match the reads in load_triangulated_surface exactly.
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
    for (const auto& triangle : triangles) {
        for (const index_t vertex : triangle)
            out.put<std::uint32_t>(vertex);
    }
    for (const index_t adjacent : adjacents)
        out.put<std::uint32_t>(adjacent);
    // The blocks go vertices, polygons, edges, the order in which the loader reads them back.
    detail::write_attribute_block(surface.vertex_attribute_manager(), out);
    detail::write_attribute_block(surface.polygon_attribute_manager(), out);
    detail::write_attribute_block(surface.edges().edge_attribute_manager(), out);
    // The CRC covers every byte before it; the loader checks it against all bytes but the last
    // four.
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
    // The CRC is taken from the last four bytes. Requiring the signature plus four bytes keeps
    // bytes.size() - 4 from wrapping and rejects a file holding only a signature.
    if (bytes.size() < sizeof(MAGIC) + 4) {
        in.fail("it is truncated");
    }
    const auto stored_crc = [&] {
        std::uint32_t crc;
        std::memcpy(&crc, bytes.data() + bytes.size() - 4, 4);
        return crc;
    }();
    // Checked before any field is parsed, so a changed byte anywhere in the body is reported as a
    // checksum mismatch.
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
    // Kept aside and applied only once the whole content has been accepted.
    const auto high = in.get<std::uint64_t>("mesh id");
    const auto low = in.get<std::uint64_t>("mesh id");

    const auto nb_vertices = in.get<std::uint32_t>("vertex count");
    // The count is checked against the bytes left before it sizes the vector: 4 vertices in 3D
    // need 4 * 3 * 8 = 96 bytes. The product is computed in 64 bits so it cannot wrap.
    if (std::uint64_t(nb_vertices) * dimension * sizeof(double) > in.remaining()) {
        in.fail("it is truncated while reading the vertices");
    }
    std::vector<Point<dimension>> points(nb_vertices);
    for (index_t v = 0; v < nb_vertices; ++v) {
        for (local_index_t axis = 0; axis < dimension; ++axis) {
            const auto coordinate = in.get<double>("vertices");
            if (!std::isfinite(coordinate)) {
                in.fail(absl::StrCat("vertex ", v, " has a coordinate that is not finite (",
                                     coordinate, ")"));
            }
            points[v].set_value(axis, coordinate);
        }
    }
    const auto nb_triangles = in.get<std::uint32_t>("triangle count");
    // Each triangle takes three vertex indices and three adjacencies of 4 bytes each, so 24 bytes:
    // 2 triangles need 48.
    if (std::uint64_t(nb_triangles) * 6 * sizeof(std::uint32_t) > in.remaining()) {
        in.fail("it is truncated while reading the triangles");
    }
    std::vector<std::array<index_t, 3>> triangles(nb_triangles);
    for (index_t t = 0; t < nb_triangles; ++t) {
        for (auto& vertex : triangles[t]) {
            vertex = in.get<std::uint32_t>("triangles");
            // check_topology and the builder both take vertex indices as valid, so they are
            // range-checked here.
            if (vertex >= nb_vertices) {
                in.fail(absl::StrCat("triangle ", t, " refers to vertex ", vertex, " of ",
                                     nb_vertices));
            }
        }
    }
    std::vector<index_t> adjacents(3 * std::size_t(nb_triangles));
    for (std::size_t e = 0; e < adjacents.size(); ++e) {
        adjacents[e] = in.get<std::uint32_t>("adjacencies");
        // An adjacent must name an existing triangle before check_topology indexes
        // triangles[adjacent]; e / 3 is the triangle the entry belongs to.
        if (adjacents[e] != NO_ID && adjacents[e] >= nb_triangles) {
            in.fail(absl::StrCat("triangle ", e / 3, " is adjacent to triangle ",
                                 adjacents[e], " of ", nb_triangles));
        }
    }
    check_topology(triangles, adjacents,
                   [&in](const std::string& fault) { in.fail(fault); });

    // Points go in before triangles so every vertex a triangle names exists. The triangles rebuild
    // the edges that the edge attribute block below needs.
    auto surface = TriangulatedSurface<dimension>::create();
    auto builder = TriangulatedSurfaceBuilder<dimension>::create(*surface);
    builder->set_id(uuid{high, low});
    for (const auto& point : points)
        builder->create_point(point);
    for (const auto& triangle : triangles)
        builder->create_triangle(triangle);
    // The stored adjacencies, already shown consistent both ways, are set directly rather than
    // recomputed; border edges stay unset.
    for (index_t t = 0; t < nb_triangles; ++t) {
        for (local_index_t k = 0; k < 3; ++k) {
            if (adjacents[3 * t + k] != NO_ID) {
                builder->set_polygon_adjacent({t, k}, adjacents[3 * t + k]);
            }
        }
    }
    // Each block is read with its kind's current element count, in the order save wrote them.
    const std::pair<AttributeManager*, index_t> kinds[] = {
        {&surface->vertex_attribute_manager(), surface->nb_vertices()},
        {&surface->polygon_attribute_manager(), surface->nb_polygons()},
        {&surface->edges().edge_attribute_manager(), surface->edges().nb_edges()}};
    for (const auto& kind : kinds) {
        for (auto& attribute : detail::read_attribute_block(in, kind.second)) {
            kind.first->adopt_attribute(std::move(attribute));
        }
    }
    // Only the four CRC bytes may remain after the attributes.
    if (in.remaining() != 4) {
        in.fail("unexpected bytes follow the attributes");
    }
    return surface;
}

// Instantiated for 2D and 3D only.
template std::vector<std::string> save_triangulated_surface(const TriangulatedSurface<2>&,
                                                            absl::string_view);
template std::vector<std::string> save_triangulated_surface(const TriangulatedSurface<3>&,
                                                            absl::string_view);
template std::unique_ptr<TriangulatedSurface<2>> load_triangulated_surface<2>(
    absl::string_view);
template std::unique_ptr<TriangulatedSurface<3>> load_triangulated_surface<3>(
    absl::string_view);

}  // namespace lithra
