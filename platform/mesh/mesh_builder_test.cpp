/*
 * Checks that the vertex operations shared through MeshBuilder, and the element deletions of each
 * derived builder, reject bad input with a QuarzelException naming the concrete builder. Each call
 * goes through the same fixture, and the mesh sizes and the curve's point are checked only after
 * every case has run, so any case that changed a mesh before throwing shows up there.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace {

// One element of each kind, built through the shared vertex operations.
struct OneOfEach {
    // The body runs after the default member initializers, so every builder here already exists.
    // The meshes hold one triangle on 3 vertices, one tetrahedron on 4 and one edge joining 2
    // points.
    OneOfEach() {
        surface_builder->create_vertices(3);
        surface_builder->create_triangle({0, 1, 2});
        solid_builder->create_vertices(4);
        solid_builder->create_tetrahedron({0, 1, 2, 3});
        curve_builder->create_point(Point<2>{{1, 2}});
        curve_builder->create_point(Point<2>{{3, 4}});
        curve_builder->create_edge(0, 1);
    }

    // Members are initialized in declaration order, so each mesh is created before the builder
    // that is bound to it.
    std::unique_ptr<TriangulatedSurface<3>> surface = TriangulatedSurface<3>::create();
    std::unique_ptr<TriangulatedSurfaceBuilder<3>> surface_builder =
        TriangulatedSurfaceBuilder<3>::create(*surface);
    std::unique_ptr<TetrahedralSolid<3>> solid = TetrahedralSolid<3>::create();
    std::unique_ptr<TetrahedralSolidBuilder<3>> solid_builder =
        TetrahedralSolidBuilder<3>::create(*solid);
    std::unique_ptr<EdgedCurve<2>> curve = EdgedCurve<2>::create();
    std::unique_ptr<EdgedCurveBuilder<2>> curve_builder =
        EdgedCurveBuilder<2>::create(*curve);
};

// The vertex operations and the deletion checks are written once, yet every
// message names the builder the caller holds.
TEST(MeshBuilder, ErrorsNameTheConcreteBuilderAndChangeNothing) {
    OneOfEach meshes;
    // These calls go through base-class references, yet the messages must still carry each derived
    // builder's own name.
    MeshBuilder<3>& surface = *meshes.surface_builder;
    MeshBuilder<3>& solid = *meshes.solid_builder;
    MeshBuilder<2>& curve = *meshes.curve_builder;
    const struct {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[&] {
             // Index 3 is one past the last of the surface's 3 vertices, the smallest index that
             // must fail.
             surface.set_point(3, Point<3>{{1, 1, 1}});
         },
         "[SurfaceMeshBuilder::set_point] There is no vertex 3 (the mesh has 3)."},
        {[&] {
             solid.set_point(7, Point<3>{{1, 1, 1}});
         },
         "[SolidMeshBuilder::set_point] There is no vertex 7 (the mesh has 4)."},
        {[&] {
             curve.set_point(2, Point<2>{{0, 0}});
         },
         "[EdgedCurveBuilder::set_point] There is no vertex 2 (the mesh has 2)."},
        {[&] {
             // Two flags for the single triangle; the size check must throw before any polygon is
             // removed.
             meshes.surface_builder->delete_polygons({true, false});
         },
         "[SurfaceMeshBuilder::delete_polygons] 2 flags given for 1 polygons."},
        {[&] { meshes.solid_builder->delete_polyhedra({}); },
         "[SolidMeshBuilder::delete_polyhedra] 0 flags given for 1 polyhedra."},
        {[&] {
             meshes.curve_builder->delete_edges({false, true});
         },
         "[EdgedCurveBuilder::delete_edges] 2 flags given for 1 edges."},
    };
    // ADD_FAILURE is reached only when the call returns normally, so a missing exception fails
    // with the expected message.
    for (const auto& test : cases) {
        try {
            test.call();
            ADD_FAILURE() << "no exception, expected: " << test.message;
        } catch (const QuarzelException& error) {
            EXPECT_EQ(error.what(), test.message);
        }
    }
    // The counts and the curve point seen after all six cases show that every failing call threw
    // before it changed anything.
    EXPECT_EQ(meshes.surface->nb_vertices(), 3u);
    EXPECT_EQ(meshes.surface->nb_polygons(), 1u);
    EXPECT_EQ(meshes.solid->nb_polyhedra(), 1u);
    EXPECT_EQ(meshes.curve->point(1), (Point<2>{{3, 4}}));
    EXPECT_EQ(meshes.curve->nb_edges(), 1u);
}

}  // namespace
}  // namespace lithra
