// box_brep_fixture.h: small boundary representations made of boxes, for the
// tests of the models and of the code that uses them.
//
//   BRep brep;
//   BRepBuilder builder{brep};
//   auto ids = detail::build_layered_box(builder, {{1000, 1000, 500}}, {{4, 4, 2}},
//   true); brep.block(ids.lower);    // z in [0, 250], bounded by ids.lower_faces
//
// build_layered_box: the box [0, extent] cut at half height by the surface
// `middle` into the blocks `lower` and `upper`. Each block is bounded by six
// faces, the middle one shared; every face is a grid of cells x cells
// squares split in two triangles, and each block mesh (when meshed) is the
// tetrahedral solid of a regular grid of `cells` cells, whose vertices are
// those of the faces exactly. Unique vertices by coordinates.
#pragma once

#include <array>

#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/model/brep_builder.h"

namespace lithra {
namespace detail {

// make_grid_face: the triangulated rectangle of points origin + i * u + j *
// v, i in [0, nu], j in [0, nv].
inline std::unique_ptr<TriangulatedSurface<3>> make_grid_face(const Point<3>& origin,
                                                              const Vector<3>& u,
                                                              const Vector<3>& v,
                                                              index_t nu, index_t nv) {
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    for (index_t j = 0; j <= nv; ++j) {
        for (index_t i = 0; i <= nu; ++i) {
            Point<3> point;
            for (local_index_t axis = 0; axis < 3; ++axis) {
                point.set_value(
                    axis, origin.value(axis) + i * u.value(axis) + j * v.value(axis));
            }
            builder->create_point(point);
        }
    }
    const auto vertex = [&](index_t i, index_t j) { return j * (nu + 1) + i; };
    for (index_t j = 0; j < nv; ++j) {
        for (index_t i = 0; i < nu; ++i) {
            builder->create_triangle(
                {vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1)});
            builder->create_triangle(
                {vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
        }
    }
    builder->compute_polygon_adjacencies();
    return mesh;
}

// BoxFaces: the six faces of a box, as x min, x max, y min, y max, z min, z
// max.
using BoxFaces = std::array<uuid, 6>;

// add_box_faces creates the faces of the box [min, min + cells * lengths]
// whose `create` flag is set and takes the others from `given`.
inline BoxFaces add_box_faces(BRepBuilder& builder, const Point<3>& min,
                              const std::array<index_t, 3>& cells,
                              const std::array<double, 3>& lengths,
                              const std::array<bool, 6>& create, const BoxFaces& given) {
    BoxFaces faces = given;
    for (local_index_t axis = 0; axis < 3; ++axis) {
        const local_index_t a = (axis + 1) % 3;
        const local_index_t b = (axis + 2) % 3;
        Vector<3> u;
        u.set_value(a, lengths[a]);
        Vector<3> v;
        v.set_value(b, lengths[b]);
        for (const index_t side : {0u, 1u}) {
            const index_t face = 2 * axis + side;
            if (!create[face])
                continue;
            Point<3> origin = min;
            origin.set_value(axis, min.value(axis) + side * cells[axis] * lengths[axis]);
            faces[face] = builder.add_surface();
            builder.update_surface_mesh(faces[face],
                                        make_grid_face(origin, u, v, cells[a], cells[b]));
        }
    }
    return faces;
}

inline std::unique_ptr<TetrahedralSolid<3>> make_box_solid(
    const Point<3>& min, const std::array<index_t, 3>& cells,
    const std::array<double, 3>& lengths) {
    return convert_grid_into_tetrahedral_solid(LightRegularGrid<3>{min, cells, lengths});
}

struct LayeredBox {
    uuid lower;
    uuid upper;
    uuid middle;
    BoxFaces lower_faces;
    BoxFaces upper_faces;
};

// `cells` counts the cells of each block.
inline LayeredBox build_layered_box(BRepBuilder& builder,
                                    const std::array<double, 3>& extent,
                                    const std::array<index_t, 3>& cells,
                                    bool mesh_blocks) {
    LayeredBox ids;
    const std::array<double, 3> lengths{
        {extent[0] / cells[0], extent[1] / cells[1], extent[2] / 2 / cells[2]}};
    const Point<3> lower_min{{0, 0, 0}};
    const Point<3> upper_min{{0, 0, cells[2] * lengths[2]}};
    ids.lower_faces = add_box_faces(builder, lower_min, cells, lengths,
                                    {{true, true, true, true, true, true}}, {});
    ids.middle = ids.lower_faces[5];
    builder.set_surface_name(ids.middle, "middle");
    BoxFaces shared{};
    shared[4] = ids.middle;
    ids.upper_faces = add_box_faces(builder, upper_min, cells, lengths,
                                    {{true, true, true, true, false, true}}, shared);
    ids.lower = builder.add_block();
    builder.set_block_name(ids.lower, "lower");
    ids.upper = builder.add_block();
    builder.set_block_name(ids.upper, "upper");
    for (const auto& face : ids.lower_faces)
        builder.add_surface_block_boundary_relationship(face, ids.lower);
    for (const auto& face : ids.upper_faces)
        builder.add_surface_block_boundary_relationship(face, ids.upper);
    if (mesh_blocks) {
        builder.update_block_mesh(ids.lower, make_box_solid(lower_min, cells, lengths));
        builder.update_block_mesh(ids.upper, make_box_solid(upper_min, cells, lengths));
    }
    builder.compute_unique_vertices_from_coordinates();
    return ids;
}

}  // namespace detail
}  // namespace lithra
