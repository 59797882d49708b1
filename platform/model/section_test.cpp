/*
 * Tests Section and SectionBuilder on a fixture of two surfaces, left and right, that share a
 * middle line, with a fault line lying inside the right surface. Each test gets a freshly built
 * fixture. The tests check that relations read the same from either side, that unique vertices tie
 * together the mesh vertices at one place, that rejected builder calls leave the section as it
 * was, and that clone copies deeply while keeping every uuid.
 */
#include <functional>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/model/detail/split_square_section_fixture.h"
#include "platform/model/section.h"
#include "platform/model/section_builder.h"

namespace lithra {
namespace {

// Collects the uuids in the order the range yields them, so comparing the result with a vector
// checks the order as well as the members.
template <typename Component>
std::vector<uuid> ids_of(const ComponentRange<Component>& range) {
    std::vector<uuid> ids;
    for (const auto& component : range)
        ids.push_back(component.id());
    return ids;
}

// Members are initialised in declaration order: the section exists before the builder refers to
// it, and the builder exists before the fixture is built through it.
class SplitSquare : public ::testing::Test {
protected:
    Section section;
    SectionBuilder builder{section};
    detail::SplitSquareSection ids = detail::build_split_square_section(builder);
};

TEST_F(SplitSquare, RelationsInBothDirections) {
    const auto& left = section.surface(ids.left);
    const auto& right = section.surface(ids.right);
    const auto& middle = section.line(ids.middle);
    const auto& fault = section.line(ids.fault);
    EXPECT_EQ(section.nb_corners(), 8u);
    EXPECT_EQ(section.nb_lines(), 8u);
    EXPECT_EQ(section.nb_surfaces(), 2u);

    // Vector equality is order-sensitive, so these lines also fix the order in which boundaries
    // are returned.
    EXPECT_EQ(
        ids_of(section.boundaries(left)),
        (std::vector<uuid>{ids.borders[0], ids.borders[4], ids.borders[5], ids.middle}));
    EXPECT_EQ(
        ids_of(section.boundaries(right)),
        (std::vector<uuid>{ids.borders[1], ids.borders[2], ids.borders[3], ids.middle}));
    EXPECT_EQ(ids_of(section.internal_lines(right)), (std::vector<uuid>{ids.fault}));
    EXPECT_TRUE(section.internal_lines(left).empty());
    EXPECT_EQ(ids_of(section.internal_corners(right)),
              (std::vector<uuid>{ids.corners[7]}));

    EXPECT_EQ(ids_of(section.incidences(middle)),
              (std::vector<uuid>{ids.left, ids.right}));
    // The fault only lies inside the right surface and bounds nothing, so it has no incidences,
    // only an embedding surface.
    EXPECT_TRUE(section.incidences(fault).empty());
    EXPECT_EQ(ids_of(section.embedding_surfaces(fault)), (std::vector<uuid>{ids.right}));
    EXPECT_EQ(ids_of(section.boundaries(middle)),
              (std::vector<uuid>{ids.corners[1], ids.corners[4]}));
    EXPECT_EQ(ids_of(section.incidences(section.corner(ids.corners[1]))),
              (std::vector<uuid>{ids.borders[0], ids.borders[1], ids.middle}));

    EXPECT_TRUE(section.is_boundary(middle, left));
    EXPECT_FALSE(section.is_boundary(fault, right));
    EXPECT_TRUE(section.is_internal(fault, right));
    EXPECT_FALSE(section.is_internal(fault, left));
    // Corner 6 is an end of the fault and corner 7 its free end inside the right surface.
    EXPECT_TRUE(section.is_boundary(section.corner(ids.corners[6]), fault));
    EXPECT_TRUE(section.is_internal(section.corner(ids.corners[7]), right));

    // A component's mesh carries the component's uuid.
    EXPECT_EQ(fault.mesh().id(), ids.fault);
    EXPECT_EQ(right.mesh().id(), ids.right);
    EXPECT_EQ(right.name(), "right");
    // The box spans both unit squares side by side, from (0, 0) to (2, 1).
    const auto box = section.bounding_box();
    EXPECT_EQ(box.min(), (Point<2>{{0, 0}}));
    EXPECT_EQ(box.max(), (Point<2>{{2, 1}}));
}

TEST_F(SplitSquare, UniqueVerticesTieAllMeshVerticesAtOnePlace) {
    EXPECT_EQ(section.nb_unique_vertices(), 8u);
    // (1, 0.5): a corner, the middle line, the fault, the left mesh and both
    // sides of the split right mesh.
    const index_t u = section.unique_vertex({ids.fault, 0});
    ASSERT_NE(u, NO_ID);
    // Six component mesh vertices share u; the right mesh holds two of them, its vertices 4 and 6.
    EXPECT_EQ(section.component_mesh_vertices(u).size(), 6u);
    EXPECT_EQ(section.component_mesh_vertices(u, ids.right),
              (std::vector<index_t>{4, 6}));
    EXPECT_EQ(section.unique_vertex({ids.middle, 1}), u);
    EXPECT_EQ(section.unique_vertex({ids.left, 2}), u);
    EXPECT_EQ(section.unique_vertex({ids.corners[6], 0}), u);
    EXPECT_NE(section.unique_vertex({ids.fault, 1}), u);
    // Lookups with a null uuid or an out-of-range vertex index return NO_ID instead of throwing.
    EXPECT_EQ(section.unique_vertex({uuid{}, 0}), NO_ID);
    EXPECT_EQ(section.unique_vertex({ids.fault, 7}), NO_ID);

    // Retying moves the vertex from one list to the other.
    const index_t fresh = builder.create_unique_vertices(2);
    EXPECT_EQ(fresh, 8u);
    builder.set_unique_vertex({ids.fault, 0}, fresh + 1);
    EXPECT_EQ(section.unique_vertex({ids.fault, 0}), fresh + 1);
    // Retying fault vertex 0 shrinks u's list from six to five.
    EXPECT_EQ(section.component_mesh_vertices(u).size(), 5u);
    EXPECT_EQ(section.component_mesh_vertices(fresh + 1).size(), 1u);
    EXPECT_TRUE(section.component_mesh_vertices(fresh).empty());

    // A new mesh unties the old mesh's vertices.
    builder.set_line_mesh(
        ids.fault, detail::make_polyline({Point<2>{{1, 0.5}}, Point<2>{{1.5, 0.5}}}));
    // After the new mesh, fault vertex 0 is tied to nothing and fresh + 1 is left empty.
    EXPECT_EQ(section.unique_vertex({ids.fault, 0}), NO_ID);
    EXPECT_TRUE(section.component_mesh_vertices(fresh + 1).empty());
}

TEST_F(SplitSquare, InvalidChangesThrowAndChangeNothing) {
    // In order: uuid already taken, left is not a line, fault already lies inside right, middle
    // already bounds left, fault is not a corner, null mesh, fault is not a surface; then the
    // three out-of-range or unknown unique-vertex cases and two Section lookups that also throw.
    const std::vector<std::function<void()>> calls{
        [&] { builder.add_line(ids.left); },
        [&] { builder.add_line_surface_boundary_relationship(ids.left, ids.right); },
        [&] { builder.add_line_surface_boundary_relationship(ids.fault, ids.right); },
        [&] { builder.add_line_surface_internal_relationship(ids.middle, ids.left); },
        [&] { builder.add_corner_line_boundary_relationship(ids.fault, ids.middle); },
        [&] { builder.set_surface_mesh(ids.left, nullptr); },
        [&] { builder.set_surface_mesh(ids.fault, TriangulatedSurface<2>::create()); },
        [&] {
            // A unique vertex index equal to the count is one past the last.
            builder.set_unique_vertex({ids.fault, 0}, section.nb_unique_vertices());
        },
        [&] {
            // Mesh vertex 2 lies outside the fault's mesh.
            builder.set_unique_vertex({ids.fault, 2}, 0);
        },
        [&] {
            // The null uuid names no component.
            builder.set_unique_vertex({uuid{}, 0}, 0);
        },
        [&] { section.surface(ids.fault); },
        [&] { section.component_mesh_vertices(section.nb_unique_vertices()); },
    };
    // Streaming the index into the failure message tells which call did not throw.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_THROW(calls[i](), QuarzelException) << "call " << i;
    }
    // Line count, right boundaries, left triangles and the fault's tie show that no rejected call
    // changed anything.
    EXPECT_EQ(section.nb_lines(), 8u);
    EXPECT_EQ(section.boundaries(section.surface(ids.right)).size(), 4u);
    EXPECT_EQ(section.surface(ids.left).mesh().nb_polygons(), 3u);
    EXPECT_NE(section.unique_vertex({ids.fault, 0}), NO_ID);
}

TEST_F(SplitSquare, CloneIsDeepAndKeepsIdentifiers) {
    // The copy is taken before any change, so every change below must leave it as it was.
    const Section copy = section.clone();
    builder.set_surface_name(ids.left, "renamed");
    builder.add_line_surface_internal_relationship(builder.add_line(), ids.left);
    builder.set_surface_mesh(ids.right, TriangulatedSurface<2>::create());

    EXPECT_EQ(copy.id(), section.id());
    EXPECT_EQ(copy.nb_lines(), 8u);
    EXPECT_EQ(copy.surface(ids.left).name(), "left");
    EXPECT_TRUE(copy.internal_lines(copy.surface(ids.left)).empty());
    const auto& right = copy.surface(ids.right);
    EXPECT_EQ(right.mesh().nb_polygons(), 5u);
    EXPECT_EQ(right.mesh().id(), ids.right);
    // Distinct addresses show that the mesh was copied, not shared.
    EXPECT_NE(&right.mesh(), &section.surface(ids.right).mesh());
    // Unique-vertex ties are copied too: the fault's first vertex still maps to right vertices 4
    // and 6.
    EXPECT_EQ(copy.component_mesh_vertices(copy.unique_vertex({ids.fault, 0}), ids.right),
              (std::vector<index_t>{4, 6}));
    EXPECT_TRUE(copy.is_internal(copy.line(ids.fault), right));
}

}  // namespace
}  // namespace lithra
