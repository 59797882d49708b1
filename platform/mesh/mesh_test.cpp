/*
 * Fills a point set, a curve, a surface and a solid with the same two points and the same id. It
 * then checks that each answers the shared Mesh queries the same way and that each names itself
 * when asked for a vertex it lacks.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace {

// Every kind of mesh answers its vertex queries through the one base, from
// the vertices its builder wrote, and names itself when a vertex is missing.
TEST(Mesh, EveryKindAnswersItsVerticesAndNamesItself) {
    // One id is given to all four meshes, so comparing each mesh's id checks that set_id reached
    // it.
    const uuid id;
    const Point<3> low{{-1, 0, 2}};
    const Point<3> high{{3, 5, 4}};
    auto points = PointSet<3>::create();
    auto curve = EdgedCurve<3>::create();
    auto surface = TriangulatedSurface<3>::create();
    auto solid = TetrahedralSolid<3>::create();
    {
        // PointSetBuilder is not a MeshBuilder, so the point set is filled apart from the other
        // three.
        auto builder = PointSetBuilder<3>::create(*points);
        builder->create_point(low);
        builder->create_point(high);
        builder->set_id(id);
    }
    // The other three builders are held as MeshBuilder<3>, so create_point and set_id run through
    // the shared base.
    std::unique_ptr<MeshBuilder<3>> builders[] = {
        EdgedCurveBuilder<3>::create(*curve),
        TriangulatedSurfaceBuilder<3>::create(*surface),
        TetrahedralSolidBuilder<3>::create(*solid)};
    for (const auto& builder : builders) {
        builder->create_point(low);
        builder->create_point(high);
        builder->set_id(id);
    }
    const struct {
        const Mesh<3>* mesh;
        std::string missing_vertex;
    } cases[] = {
        {points.get(), "[PointSet::point] There is no vertex 2 (the mesh has 2)."},
        {curve.get(), "[EdgedCurve::point] There is no vertex 2 (the mesh has 2)."},
        {surface.get(), "[SurfaceMesh::point] There is no vertex 2 (the mesh has 2)."},
        {solid.get(), "[SolidMesh::point] There is no vertex 2 (the mesh has 2)."},
    };
    for (const auto& test : cases) {
        const Mesh<3>& mesh = *test.mesh;
        // ASSERT on the count, because the point and bounding-box checks below are meaningless if
        // the size is wrong.
        EXPECT_EQ(mesh.id(), id);
        ASSERT_EQ(mesh.nb_vertices(), 2u);
        EXPECT_EQ(mesh.point(1), high);
        // Low is below high on every axis (-1 < 3, 0 < 5, 2 < 4), so the box's corners are exactly
        // these two points.
        EXPECT_EQ(mesh.bounding_box().min(), low);
        EXPECT_EQ(mesh.bounding_box().max(), high);
        // The attribute manager's element count must follow the vertex count.
        EXPECT_EQ(mesh.vertex_attribute_manager().nb_elements(), 2u);
        try {
            // With 2 vertices, index 2 is one past the end and must throw the mesh's own message.
            mesh.point(2);
            ADD_FAILURE() << "no exception, expected: " << test.missing_vertex;
        } catch (const QuarzelException& error) {
            EXPECT_EQ(error.what(), test.missing_vertex);
        }
    }
}

}  // namespace
}  // namespace lithra
