// mesh_bench: time and peak memory of building large meshes with their full
// topology, one line per case:
//   case elements seconds peak_MiB bytes_per_element
// Each case runs in its own child process, so that its peak resident memory
// (VmHWM) is its own; bytes per element = (peak RSS - RSS before the case) /
// elements. The bulk cases count their input arrays too.
//
//   build/bench/mesh_bench [case name part]
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/mesh/mesh_library.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/mesh/triangulated_surface_file.h"

namespace {

using namespace lithra;

// Squares per side of the surface grid: 2 * 708^2 = 1,002,528 triangles.
constexpr index_t surface_side = 708;
// Cubes per side of the solid grid: 6 * 55^3 = 998,250 tetrahedra.
constexpr index_t solid_side = 55;

// status_kib reads a "Vm...:  <n> kB" line of /proc/self/status.
long status_kib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "mesh_bench: wrong result: %s\n", what);
        std::exit(1);
    }
}

// build_surface: a grid of squares split along their diagonal, with
// adjacencies. Returns the number of triangles.
index_t build_surface(bool bulk) {
    const index_t side = surface_side;
    const index_t row = side + 1;
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    builder->create_vertices(row * row);
    for (index_t j = 0; j < row; ++j) {
        for (index_t i = 0; i < row; ++i) {
            builder->set_point(i + row * j,
                               Point<3>{{double(i), double(j), 0.001 * (i % 7)}});
        }
    }
    const auto square = [row](index_t i, index_t j) {
        const index_t a = i + row * j;
        return std::array<std::array<index_t, 3>, 2>{
            {{{a, a + 1, a + row + 1}}, {{a, a + row + 1, a + row}}}};
    };
    if (bulk) {
        std::vector<std::array<index_t, 3>> triangles;
        triangles.reserve(2 * std::size_t{side} * side);
        for (index_t j = 0; j < side; ++j) {
            for (index_t i = 0; i < side; ++i) {
                for (const auto& triangle : square(i, j))
                    triangles.push_back(triangle);
            }
        }
        builder->create_triangles(triangles);
    } else {
        for (index_t j = 0; j < side; ++j) {
            for (index_t i = 0; i < side; ++i) {
                for (const auto& triangle : square(i, j))
                    builder->create_triangle(triangle);
            }
        }
    }
    builder->compute_polygon_adjacencies();
    require(mesh->edges().nb_edges() == 3 * side * side + 2 * side, "surface edge count");
    require(mesh->polygons_around_vertex(row + 1).size() == 6, "surface vertex star");
    return mesh->nb_polygons();
}

// build_solid: a grid of cubes each split into six tetrahedra around its
// diagonal, with facets, edges and adjacencies. Returns the number of
// tetrahedra.
index_t build_solid(bool bulk) {
    const index_t side = solid_side;
    const index_t row = side + 1;
    auto solid = TetrahedralSolid<3>::create();
    auto builder = TetrahedralSolidBuilder<3>::create(*solid);
    builder->create_vertices(row * row * row);
    for (index_t k = 0; k < row; ++k) {
        for (index_t j = 0; j < row; ++j) {
            for (index_t i = 0; i < row; ++i) {
                builder->set_point(i + row * (j + row * k),
                                   Point<3>{{double(i), double(j), double(k)}});
            }
        }
    }
    // Corner c of a cube is at offset x + 2y + 4z; one tetrahedron per path
    // from corner 0 to corner 7 along the axes.
    static constexpr std::array<std::array<int, 4>, 6> paths{{{{0, 1, 3, 7}},
                                                              {{0, 1, 5, 7}},
                                                              {{0, 2, 3, 7}},
                                                              {{0, 2, 6, 7}},
                                                              {{0, 4, 5, 7}},
                                                              {{0, 4, 6, 7}}}};
    const auto cube = [row](index_t i, index_t j, index_t k) {
        std::array<std::array<index_t, 4>, 6> tetrahedra;
        for (std::size_t t = 0; t < 6; ++t) {
            for (std::size_t c = 0; c < 4; ++c) {
                const int corner = paths[t][c];
                tetrahedra[t][c] =
                    (i + (corner & 1)) +
                    row * ((j + (corner >> 1 & 1)) + row * (k + (corner >> 2 & 1)));
            }
        }
        return tetrahedra;
    };
    if (bulk) {
        std::vector<std::array<index_t, 4>> tetrahedra;
        tetrahedra.reserve(6 * std::size_t{side} * side * side);
        for (index_t k = 0; k < side; ++k) {
            for (index_t j = 0; j < side; ++j) {
                for (index_t i = 0; i < side; ++i) {
                    for (const auto& tetrahedron : cube(i, j, k))
                        tetrahedra.push_back(tetrahedron);
                }
            }
        }
        builder->create_tetrahedra(tetrahedra);
    } else {
        for (index_t k = 0; k < side; ++k) {
            for (index_t j = 0; j < side; ++j) {
                for (index_t i = 0; i < side; ++i) {
                    for (const auto& tetrahedron : cube(i, j, k)) {
                        builder->create_tetrahedron(tetrahedron);
                    }
                }
            }
        }
    }
    builder->compute_polyhedron_adjacencies();
    // Per cube: 6 inner facets, 2 per face; 7 edges plus the grid's outer ones.
    const index_t cubes = side * side * side;
    require(solid->facets().nb_facets() == 6 * cubes + 3 * 2 * side * side * row,
            "solid facet count");
    const index_t centre = row * row * (row / 2) + row * (row / 2) + row / 2;
    require(!solid->is_vertex_on_border(centre), "solid interior vertex");
    require(
        solid->polyhedra_around_edge({centre, centre + 1 + row + row * row}).size() == 6,
        "solid interior diagonal");
    return solid->nb_polyhedra();
}

// Triangles per fan of the closed-fans case: two closed cones meeting at
// their apex, a high-valence vertex as at a sphere's pole or around a well.
constexpr index_t fan_size = 3000;

// closed_fans_file writes the two cones, adjacencies computed, to a
// temporary file and returns its name.
std::string closed_fans_file() {
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    builder->create_point(Point<3>{{0, 0, 0}});
    for (const double z : {1.0, -1.0}) {
        for (index_t i = 0; i < fan_size; ++i) {
            const double angle = 2 * 3.141592653589793 * i / fan_size;
            builder->create_point(Point<3>{{std::cos(angle), std::sin(angle), z}});
        }
    }
    for (index_t cone = 0; cone < 2; ++cone) {
        for (index_t i = 0; i < fan_size; ++i) {
            const index_t a = 1 + cone * fan_size + i;
            const index_t b = 1 + cone * fan_size + (i + 1) % fan_size;
            builder->create_triangle(cone == 0 ? std::array<index_t, 3>{{0, a, b}}
                                               : std::array<index_t, 3>{{0, b, a}});
        }
    }
    builder->compute_polygon_adjacencies();
    const std::string name =
        "/tmp/mesh_bench_closed_fans_" + std::to_string(getpid()) + ".qz_tsf3d";
    save_triangulated_surface(*mesh, name);
    return name;
}

// load_closed_fans reads the file back: every adjacency is set one by one.
index_t load_closed_fans(const std::string& name) {
    const auto mesh = load_triangulated_surface<3>(name);
    require(mesh->polygons_around_vertex(0).size() == fan_size, "closed fan size");
    require(!mesh->is_vertex_on_border(0), "closed fan apex");
    return mesh->nb_polygons();
}

// run_case forks, runs the case in the child and prints its line there.
void run_case(const char* name, const std::function<index_t()>& build) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // Restart the peak at the current resident size (Linux 4.0 and later).
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before_kib = status_kib("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const index_t nb_elements = build();
        const std::chrono::duration<double> seconds =
            std::chrono::steady_clock::now() - start;
        const long peak_kib = status_kib("VmHWM:");
        const double growth_bytes = 1024.0 * double(peak_kib - before_kib);
        std::printf("%-34s %9u %8.3f %9.1f %9.1f\n", name, nb_elements, seconds.count(),
                    peak_kib / 1024.0, growth_bytes / nb_elements);
        std::fflush(stdout);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "mesh_bench: case %s failed\n", name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // An argument keeps only the cases whose name contains it.
    const std::string only = argc > 1 ? argv[1] : "";
    const auto run = [&only](const char* name, const std::function<index_t()>& build) {
        if (std::string(name).find(only) != std::string::npos)
            run_case(name, build);
    };
    QuarzelMeshLibrary::initialize();
    std::printf("%-34s %9s %8s %9s %9s\n", "case", "elements", "seconds", "peak_MiB",
                "bytes/el");
    run("triangulated_surface_bulk", [] { return build_surface(true); });
    run("triangulated_surface_one_by_one", [] { return build_surface(false); });
    run("tetrahedral_solid_bulk", [] { return build_solid(true); });
    run("tetrahedral_solid_one_by_one", [] { return build_solid(false); });
    const std::string fans = closed_fans_file();
    run("closed_fans_3000x2_file_load", [&fans] { return load_closed_fans(fans); });
    std::remove(fans.c_str());
    return 0;
}
