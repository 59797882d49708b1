#include "platform/explicit/brep_explicit_modeler.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/explicit/detail/brep_modeler_fixtures.h"
#include "platform/geometry/orientation.h"
#include "platform/mesh/surface_mesh_builder.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/model/brep_builder.h"
#include "platform/model/detail/box_brep_fixture.h"

namespace lithra {
namespace {

const BoundingBox<3> unit_box = [] {
    BoundingBox<3> box;
    box.add_point(Point<3>{{0, 0, 0}});
    box.add_point(Point<3>{{1, 1, 1}});
    return box;
}();

const ComponentType corner_type = Corner<3>::component_type_static();
const ComponentType line_type = Line<3>::component_type_static();
const ComponentType surface_type = Surface<3>::component_type_static();
const ComponentType block_type = Block<3>::component_type_static();

using Quad = std::array<Point<3>, 4>;

std::array<double, 3> key(const Point<3>& point) {
    return {point.value(0), point.value(1), point.value(2)};
}

// is_flat_triangle: the three points are collinear, decided exactly.
bool is_flat_triangle(const Point<3>& a, const Point<3>& b, const Point<3>& c) {
    for (local_index_t axis = 0; axis < 3; ++axis) {
        const local_index_t u = (axis + 1) % 3;
        const local_index_t v = (axis + 2) % 3;
        const Point<2> a2{{a.value(u), a.value(v)}};
        const Point<2> b2{{b.value(u), b.value(v)}};
        const Point<2> c2{{c.value(u), c.value(v)}};
        if (orientation_2d(a2, b2, c2) != Side::zero)
            return false;
    }
    return true;
}

// expect_valid_meshes: every element valid in doubles (exact predicates on
// the double points): positive tetrahedra, triangles and edges of some size;
// and no two vertices of a mesh at one point unless they are copies of one
// unique vertex (the two sides of an internal surface or line).
void expect_valid_meshes(const BRep& brep) {
    auto check_vertices = [&](const uuid& component, index_t nb_vertices,
                              const auto& point_of) {
        std::map<std::array<double, 3>, index_t> unique_at;
        for (index_t v = 0; v < nb_vertices; ++v) {
            const index_t unique = brep.unique_vertex({component, v});
            EXPECT_NE(unique, NO_ID);
            auto [found, added] = unique_at.emplace(key(point_of(v)), unique);
            EXPECT_TRUE(added || found->second == unique)
                << "two vertices at " << point_of(v).string();
        }
    };
    for (const auto& block : brep.blocks()) {
        const auto& mesh = dynamic_cast<const TetrahedralSolid<3>&>(block.mesh());
        EXPECT_GT(mesh.nb_polyhedra(), 0u);
        for (index_t t = 0; t < mesh.nb_polyhedra(); ++t) {
            const auto v = mesh.polyhedron_vertices(t);
            EXPECT_EQ(orientation_3d(mesh.point(v[0]), mesh.point(v[1]), mesh.point(v[2]),
                                     mesh.point(v[3])),
                      Side::positive)
                << "tetrahedron " << t;
        }
        check_vertices(block.id(), mesh.nb_vertices(),
                       [&](index_t v) { return mesh.point(v); });
    }
    for (const auto& surface : brep.surfaces()) {
        const auto& mesh = surface.mesh();
        EXPECT_GT(mesh.nb_polygons(), 0u);
        for (index_t p = 0; p < mesh.nb_polygons(); ++p) {
            const auto v = mesh.polygon_vertices(p);
            EXPECT_FALSE(
                is_flat_triangle(mesh.point(v[0]), mesh.point(v[1]), mesh.point(v[2])))
                << "triangle " << p;
        }
        check_vertices(surface.id(), mesh.nb_vertices(),
                       [&](index_t v) { return mesh.point(v); });
    }
    for (const auto& line : brep.lines()) {
        const auto& mesh = line.mesh();
        EXPECT_GT(mesh.nb_edges(), 0u);
        for (index_t e = 0; e < mesh.nb_edges(); ++e) {
            EXPECT_NE(mesh.point(mesh.edge_vertex({e, 0})),
                      mesh.point(mesh.edge_vertex({e, 1})));
        }
        check_vertices(line.id(), mesh.nb_vertices(),
                       [&](index_t v) { return mesh.point(v); });
    }
}

// expect_tied_and_oriented: every component mesh vertex has a unique
// vertex, the vertices tied to one unique vertex share their point, and the
// triangles of each surface are oriented alike (every edge inside a surface
// is run through in opposite directions by its two triangles).
void expect_tied_and_oriented(const BRep& brep) {
    for (index_t u = 0; u < brep.nb_unique_vertices(); ++u) {
        const auto& tied = brep.component_mesh_vertices(u);
        ASSERT_FALSE(tied.empty());
        auto point_of = [&](const ComponentMeshVertex& cmv) {
            if (brep.has_block(cmv.component_id))
                return brep.block(cmv.component_id).mesh().point(cmv.vertex);
            if (brep.has_surface(cmv.component_id))
                return brep.surface(cmv.component_id).mesh().point(cmv.vertex);
            if (brep.has_line(cmv.component_id))
                return brep.line(cmv.component_id).mesh().point(cmv.vertex);
            return brep.corner(cmv.component_id).mesh().point(cmv.vertex);
        };
        for (const auto& cmv : tied)
            EXPECT_EQ(point_of(cmv), point_of(tied.front()));
    }
    for (const auto& block : brep.blocks()) {
        for (index_t v = 0; v < block.mesh().nb_vertices(); ++v)
            EXPECT_NE(brep.unique_vertex({block.id(), v}), NO_ID);
    }
    for (const auto& surface : brep.surfaces()) {
        const auto& mesh = surface.mesh();
        std::map<std::pair<index_t, index_t>, index_t> directed;
        for (index_t p = 0; p < mesh.nb_polygons(); ++p) {
            EXPECT_NE(brep.unique_vertex({surface.id(), mesh.polygon_vertex({p, 0})}),
                      NO_ID);
            const auto v = mesh.polygon_vertices(p);
            for (local_index_t k = 0; k < 3; ++k) {
                const std::pair<index_t, index_t> edge{v[k], v[(k + 1) % 3]};
                EXPECT_EQ(++directed[edge], 1u);
            }
        }
    }
}

// expect_closed: each edge of the block's boundary triangles (facets with no
// adjacent tetrahedron) is shared by exactly two of them, also where the
// mesh is split along internal surfaces.
void expect_closed(const Block<3>& block) {
    const auto& mesh = block.mesh();
    std::map<std::pair<index_t, index_t>, index_t> count;
    for (index_t t = 0; t < mesh.nb_polyhedra(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            if (!mesh.is_polyhedron_facet_on_border({t, f}))
                continue;
            const auto v = mesh.polyhedron_facet_vertices({t, f});
            for (local_index_t k = 0; k < 3; ++k)
                ++count[std::minmax(v[k], v[(k + 1) % 3])];
        }
    }
    for (const auto& [edge, nb] : count) {
        EXPECT_EQ(nb, 2u) << mesh.point(edge.first).string() << " - "
                          << mesh.point(edge.second).string();
    }
}

// normal_toward: the sign of the dot product of each triangle's normal with
// the vector from `point` to the triangle's centre, when all agree; 0 else.
// Triangles too thin for a normal in doubles are skipped.
int normal_toward(const Surface<3>& surface, const Point<3>& point) {
    const auto& mesh = surface.mesh();
    int sign = 0;
    for (index_t p = 0; p < mesh.nb_polygons(); ++p) {
        const auto v = mesh.polygon_vertices(p);
        const Vector<3> normal = cross(Vector<3>{mesh.point(v[0]), mesh.point(v[1])},
                                       Vector<3>{mesh.point(v[0]), mesh.point(v[2])});
        const Point<3> centre =
            (mesh.point(v[0]) + mesh.point(v[1]) + mesh.point(v[2])) * (1.0 / 3);
        if (normal.length() < 1e-12)
            continue;
        const double dot = normal.dot(Vector<3>{point, centre});
        const int here = dot > 0 ? 1 : -1;
        if (sign != 0 && here != sign)
            return 0;
        sign = here;
    }
    return sign;
}

Point<3> centroid(const Block<3>& block) {
    const auto& mesh = block.mesh();
    Point<3> sum{{0, 0, 0}};
    for (index_t v = 0; v < mesh.nb_vertices(); ++v)
        sum = sum + mesh.point(v);
    return sum * (1.0 / mesh.nb_vertices());
}

double volume(const Block<3>& block) {
    double total = 0;
    for (index_t t = 0; t < block.mesh().nb_polyhedra(); ++t)
        total += block.mesh().polyhedron_volume(t);
    return total;
}

double area(const Surface<3>& surface) {
    const auto& mesh = surface.mesh();
    double total = 0;
    for (index_t p = 0; p < mesh.nb_polygons(); ++p) {
        const auto v = mesh.polygon_vertices(p);
        const Vector<3> a{mesh.point(v[0]), mesh.point(v[1])};
        const Vector<3> b{mesh.point(v[0]), mesh.point(v[2])};
        total += cross(a, b).length() / 2;
    }
    return total;
}

void expect_blocks_fill(const BRep& brep, double expected_volume) {
    double total = 0;
    expect_tied_and_oriented(brep);
    for (const auto& block : brep.blocks()) {
        expect_closed(block);
        EXPECT_GT(volume(block), 0);
        total += volume(block);
    }
    EXPECT_NEAR(total, expected_volume, 1e-9 * expected_volume);
}

// expect_maps_everything: every component of the input has outputs.
void expect_maps_everything(const BRep& input, const ModelMappings& mappings) {
    for (const auto& corner : input.corners())
        EXPECT_TRUE(mappings.mapping(corner_type).has_mapping_input(corner.id()));
    for (const auto& line : input.lines())
        EXPECT_TRUE(mappings.mapping(line_type).has_mapping_input(line.id()));
    for (const auto& surface : input.surfaces())
        EXPECT_TRUE(mappings.mapping(surface_type).has_mapping_input(surface.id()));
    for (const auto& block : input.blocks())
        EXPECT_TRUE(mappings.mapping(block_type).has_mapping_input(block.id()));
}

index_t nb_internal_surfaces(const BRep& brep) {
    index_t nb = 0;
    for (const auto& block : brep.blocks())
        nb += brep.internal_surfaces(block).size();
    return nb;
}

// Scenario: what a test gives the modeler and what it gets back.
struct Scenario {
    BRep input;
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> added;
    BRep output;
    ModelMappings mappings;
    uuid box_boundary;

    const uuid& added_id(index_t i) const { return added[i]->id(); }
    const std::vector<uuid>& pieces(const uuid& id) const {
        return mappings.mapping(surface_type).in2out(id);
    }
};

// run builds from the unit box, the input model when it has a block, and
// the added quads.
Scenario run(BRep input, const std::vector<Quad>& quads) {
    Scenario scenario;
    scenario.input = std::move(input);
    BRepExplicitModeler modeler{unit_box};
    if (scenario.input.nb_blocks() > 0)
        modeler.add_brep(scenario.input);
    for (const auto& quad : quads) {
        scenario.added.push_back(detail::quad_surface(quad));
        modeler.add_triangulated_surface(*scenario.added.back());
    }
    std::tie(scenario.output, scenario.mappings) = modeler.build();
    scenario.box_boundary = modeler.box_boundary_id();
    return scenario;
}

Scenario box_alone() {
    return run({}, {});
}

// A tilted plane larger than the box: what lies outside is dropped.
Scenario crossing_plane() {
    return run({}, {{{Point<3>{{-0.5, -0.5, 0.2}}, Point<3>{{1.5, -0.5, 0.6}},
                      Point<3>{{1.5, 1.5, 0.8}}, Point<3>{{-0.5, 1.5, 0.4}}}}});
}

// The faulted box cut by a horizon crossing both blocks and the fault.
Scenario faulted_box_and_horizon() {
    return run(detail::faulted_box_brep(unit_box),
               {{{Point<3>{{-1, -1, 0.5}}, Point<3>{{2, -1, 0.5}}, Point<3>{{2, 2, 0.5}},
                  Point<3>{{-1, 2, 0.5}}}}});
}

// A tilted square wholly inside the box model.
Scenario slit() {
    return run(detail::faulted_box_brep(unit_box, false),
               {{{Point<3>{{0.25, 0.25, 0.55}}, Point<3>{{0.75, 0.25, 0.45}},
                  Point<3>{{0.75, 0.75, 0.45}}, Point<3>{{0.25, 0.75, 0.55}}}}});
}

// Two vertical squares crossing in an X inside the box, ending inside it.
Scenario crossing_squares() {
    return run({}, {{{Point<3>{{0.2, 0.2, 0.3}}, Point<3>{{0.8, 0.8, 0.3}},
                      Point<3>{{0.8, 0.8, 0.7}}, Point<3>{{0.2, 0.2, 0.7}}}},
                    {{Point<3>{{0.2, 0.8, 0.3}}, Point<3>{{0.8, 0.2, 0.3}},
                      Point<3>{{0.8, 0.2, 0.7}}, Point<3>{{0.2, 0.8, 0.7}}}}});
}

// A horizontal sheet entering through the side x = 0 and ending at
// x = 0.5, and one wholly outside.
Scenario partly_outside() {
    return run(detail::faulted_box_brep(unit_box, false),
               {{{Point<3>{{-1, 0, 0.5}}, Point<3>{{0.5, 0, 0.5}},
                  Point<3>{{0.5, 1, 0.5}}, Point<3>{{-1, 1, 0.5}}}},
                {{Point<3>{{2, 0, 0}}, Point<3>{{3, 0, 0}}, Point<3>{{3, 1, 0}},
                  Point<3>{{2, 1, 0}}}}});
}

TEST(BRepExplicitModeler, BoxAloneIsOneBlockWithItsSidesLinesAndCorners) {
    const Scenario s = box_alone();
    const BRep& brep = s.output;
    EXPECT_EQ(brep.nb_blocks(), 1u);
    EXPECT_EQ(brep.nb_surfaces(), 6u);
    EXPECT_EQ(brep.nb_lines(), 12u);
    EXPECT_EQ(brep.nb_corners(), 8u);
    expect_blocks_fill(brep, 1);
    EXPECT_EQ(s.pieces(s.box_boundary).size(), 6u);
    for (const auto& line : brep.lines()) {
        EXPECT_EQ(brep.boundaries(line).size(), 2u);
        EXPECT_EQ(brep.incidences(line).size(), 2u);
    }
    for (const auto& surface : brep.surfaces()) {
        EXPECT_EQ(brep.boundaries(surface).size(), 4u);
        EXPECT_NEAR(area(surface), 1, 1e-12);
        EXPECT_EQ(normal_toward(surface, unit_box.center()), 1);  // out of the block
    }
}

TEST(BRepExplicitModeler, SurfaceCrossingTheBoxSplitsItIntoTwoBlocks) {
    const Scenario s = crossing_plane();
    const BRep& brep = s.output;
    EXPECT_EQ(brep.nb_blocks(), 2u);
    EXPECT_EQ(brep.nb_surfaces(), 11u);  // the plane and 4 + 4 + 1 + 1 box pieces
    EXPECT_EQ(brep.nb_corners(), 12u);
    EXPECT_EQ(brep.nb_lines(), 20u);
    expect_blocks_fill(brep, 1);
    ASSERT_EQ(s.pieces(s.added_id(0)).size(), 1u);
    const auto& piece = brep.surface(s.pieces(s.added_id(0))[0]);
    EXPECT_EQ(brep.incidences(piece).size(), 2u);
    EXPECT_EQ(brep.boundaries(piece).size(), 4u);
    for (index_t v = 0; v < piece.mesh().nb_vertices(); ++v)
        EXPECT_TRUE(unit_box.contains(piece.mesh().point(v)));
    // Area of the plane's trace in the box: its slope is (0.2, 0.1).
    EXPECT_NEAR(area(piece), std::sqrt(1 + 0.04 + 0.01), 1e-12);
    // Its normal points out of the block made first.
    const auto& first_block = *brep.blocks().begin();
    EXPECT_EQ(normal_toward(piece, centroid(first_block)), 1);
}

TEST(BRepExplicitModeler, ModelCutByAnAddedSurfaceMapsEveryInputComponent) {
    const Scenario s = faulted_box_and_horizon();
    const BRep& faulted = s.input;
    const BRep& brep = s.output;
    ASSERT_EQ(faulted.nb_blocks(), 2u);
    EXPECT_EQ(brep.nb_blocks(), 4u);
    expect_blocks_fill(brep, 1);
    expect_maps_everything(faulted, s.mappings);
    for (const auto& block : faulted.blocks())
        EXPECT_EQ(s.mappings.mapping(block_type).in2out(block.id()).size(), 2u);
    // The horizon is cut by the fault; the fault and the sides reaching
    // across z = 0.5 by the horizon.
    EXPECT_EQ(s.pieces(s.added_id(0)).size(), 2u);
    for (const auto& surface : faulted.surfaces()) {
        const auto box = surface.mesh().bounding_box();
        const bool crossed = box.min().value(2) < 0.5 && box.max().value(2) > 0.5;
        EXPECT_EQ(s.pieces(surface.id()).size(), crossed ? 2u : 1u);
    }
    // Input corners stay corners, at the same points.
    for (const auto& corner : faulted.corners()) {
        const auto& outputs = s.mappings.mapping(corner_type).in2out(corner.id());
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(brep.corner(outputs[0]).mesh().point(0), corner.mesh().point(0));
    }
    // The new lines along an input line cover its length.
    for (const auto& line : faulted.lines()) {
        double input_length = 0;
        for (index_t e = 0; e < line.mesh().nb_edges(); ++e)
            input_length += line.mesh().segment(e).length();
        double output_length = 0;
        for (const auto& id : s.mappings.mapping(line_type).in2out(line.id())) {
            const auto& mesh = brep.line(id).mesh();
            for (index_t e = 0; e < mesh.nb_edges(); ++e)
                output_length += mesh.segment(e).length();
        }
        EXPECT_NEAR(output_length, input_length, 1e-12);
    }
}

TEST(BRepExplicitModeler, SurfaceEndingInsideABlockIsInternalAndSplitsItsMesh) {
    const Scenario s = slit();
    const BRep& brep = s.output;
    ASSERT_EQ(brep.nb_blocks(), 1u);
    expect_blocks_fill(brep, 1);
    expect_maps_everything(s.input, s.mappings);
    ASSERT_EQ(s.pieces(s.added_id(0)).size(), 1u);
    const auto& block = *brep.blocks().begin();
    const auto& piece = brep.surface(s.pieces(s.added_id(0))[0]);
    EXPECT_TRUE(brep.is_internal(piece, block));
    EXPECT_EQ(brep.incidences(piece).size(), 0u);
    // Its free border is one closed line with one corner, inside the block.
    ASSERT_EQ(brep.boundaries(piece).size(), 1u);
    const auto& border = *brep.boundaries(piece).begin();
    EXPECT_TRUE(brep.is_internal(border, block));
    EXPECT_EQ(brep.boundaries(border).size(), 1u);
    EXPECT_NEAR(area(piece), 0.5 * std::sqrt(0.25 + 0.01), 1e-12);
    // The block mesh is split along the surface: no tetrahedron is adjacent
    // across it, and both sides are border facets.
    double border_area = 0;
    const auto& mesh = dynamic_cast<const TetrahedralSolid<3>&>(block.mesh());
    for (index_t t = 0; t < mesh.nb_polyhedra(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            if (!mesh.is_polyhedron_facet_on_border({t, f}))
                continue;
            const auto v = mesh.polyhedron_facet_vertices({t, f});
            const Vector<3> a{mesh.point(v[0]), mesh.point(v[1])};
            const Vector<3> b{mesh.point(v[0]), mesh.point(v[2])};
            border_area += cross(a, b).length() / 2;
        }
    }
    EXPECT_NEAR(border_area, 6 + 2 * area(piece), 1e-9);
}

TEST(BRepExplicitModeler, CrossingSurfacesAreCutAlongTheirLine) {
    const Scenario s = crossing_squares();
    const BRep& brep = s.output;
    ASSERT_EQ(brep.nb_blocks(), 1u);
    expect_blocks_fill(brep, 1);
    EXPECT_EQ(nb_internal_surfaces(brep), 4u);
    for (index_t i = 0; i < 2; ++i) {
        const auto& pieces = s.pieces(s.added_id(i));
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_NEAR(area(brep.surface(pieces[0])), area(brep.surface(pieces[1])), 1e-12);
    }
    // The crossing is one line meeting the four pieces, from z = 0.3 to 0.7.
    index_t nb_crossings = 0;
    for (const auto& line : brep.lines()) {
        if (brep.incidences(line).size() != 4)
            continue;
        ++nb_crossings;
        // The background solid may move a point the cuts made by a few
        // units in the last place, to keep its tetrahedra positive.
        const auto box = line.mesh().bounding_box();
        for (local_index_t axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(box.min().value(axis), (Point<3>{{0.5, 0.5, 0.3}}).value(axis),
                        1e-12);
            EXPECT_NEAR(box.max().value(axis), (Point<3>{{0.5, 0.5, 0.7}}).value(axis),
                        1e-12);
        }
    }
    EXPECT_EQ(nb_crossings, 1u);
}

TEST(BRepExplicitModeler, SurfacePartlyOutsideTheBoxKeepsItsInsidePart) {
    const Scenario s = partly_outside();
    const BRep& brep = s.output;
    ASSERT_EQ(brep.nb_blocks(), 1u);
    expect_blocks_fill(brep, 1);
    EXPECT_FALSE(s.mappings.mapping(surface_type).has_mapping_input(s.added_id(1)));
    ASSERT_EQ(s.pieces(s.added_id(0)).size(), 1u);
    const auto& piece = brep.surface(s.pieces(s.added_id(0))[0]);
    EXPECT_NEAR(area(piece), 0.5, 1e-12);
    EXPECT_EQ(piece.mesh().bounding_box().min(), (Point<3>{{0, 0, 0.5}}));
    EXPECT_EQ(piece.mesh().bounding_box().max(), (Point<3>{{0.5, 1, 0.5}}));
    EXPECT_TRUE(brep.is_internal(piece, *brep.blocks().begin()));
}

// A vertical square standing on the bottom of the box (an exact contact,
// not a crossing) and two coplanar squares overlapping in part.
Scenario contacts() {
    return run({}, {{{Point<3>{{0.5, 0.2, 0}}, Point<3>{{0.5, 0.8, 0}},
                      Point<3>{{0.5, 0.8, 0.4}}, Point<3>{{0.5, 0.2, 0.4}}}},
                    {{Point<3>{{0.2, 0.2, 0.7}}, Point<3>{{0.6, 0.2, 0.7}},
                      Point<3>{{0.6, 0.8, 0.7}}, Point<3>{{0.2, 0.8, 0.7}}}},
                    {{Point<3>{{0.4, 0.2, 0.7}}, Point<3>{{0.8, 0.2, 0.7}},
                      Point<3>{{0.8, 0.8, 0.7}}, Point<3>{{0.4, 0.8, 0.7}}}}});
}

TEST(BRepExplicitModeler, ExactContactsAndOverlaps) {
    const Scenario s = contacts();
    const BRep& brep = s.output;
    ASSERT_EQ(brep.nb_blocks(), 1u);
    expect_blocks_fill(brep, 1);
    const auto& block = *brep.blocks().begin();

    // The standing square ends on the bottom along a line lying inside the
    // bottom surface, whose mesh is split along it.
    ASSERT_EQ(s.pieces(s.added_id(0)).size(), 1u);
    const auto& standing = brep.surface(s.pieces(s.added_id(0))[0]);
    EXPECT_TRUE(brep.is_internal(standing, block));
    const Surface<3>* bottom = nullptr;
    for (const auto& id : s.pieces(s.box_boundary)) {
        if (brep.surface(id).mesh().bounding_box().max().value(2) == 0)
            bottom = &brep.surface(id);
    }
    ASSERT_NE(bottom, nullptr);
    ASSERT_EQ(brep.internal_lines(*bottom).size(), 1u);
    const auto& foot = *brep.internal_lines(*bottom).begin();
    EXPECT_TRUE(brep.is_boundary(foot, standing));
    EXPECT_EQ(foot.mesh().bounding_box().min(), (Point<3>{{0.5, 0.2, 0}}));
    EXPECT_EQ(foot.mesh().bounding_box().max(), (Point<3>{{0.5, 0.8, 0}}));
    index_t nb_split = 0;
    for (index_t v = 0; v < foot.mesh().nb_vertices(); ++v) {
        const index_t unique = brep.unique_vertex({foot.id(), v});
        nb_split += brep.component_mesh_vertices(unique, bottom->id()).size() == 2;
    }
    EXPECT_EQ(nb_split, foot.mesh().nb_vertices() - 2);  // all but the ends

    // The overlapping squares: the common part is one surface mapped from
    // both, the rest of each its own.
    const auto& first = s.pieces(s.added_id(1));
    const auto& second = s.pieces(s.added_id(2));
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    std::set<uuid> common;
    for (const auto& id : first) {
        if (std::find(second.begin(), second.end(), id) != second.end())
            common.insert(id);
    }
    ASSERT_EQ(common.size(), 1u);
    EXPECT_NEAR(area(brep.surface(*common.begin())), 0.2 * 0.6, 1e-12);
    for (const auto& id : first) {
        EXPECT_NEAR(area(brep.surface(id)), 0.2 * 0.6, 1e-12);
        EXPECT_TRUE(brep.is_internal(brep.surface(id), block));
    }
}

TEST(BRepExplicitModeler, MeshesAreValidInDoubles) {
    for (const auto& scenario :
         {box_alone, crossing_plane, slit, partly_outside, contacts}) {
        expect_valid_meshes(scenario().output);
    }
}

// A model whose surfaces carry rounded cut points, cut again (its surface
// vertices lie a few units in the last place off the background's planes),
// and two surfaces crossing inside a block with corners that decimal
// coordinates put within an ulp of the background's diagonals.
TEST(BRepExplicitModeler, RebuiltAndCrossedMeshesAreValidInDoubles) {
    for (const auto& scenario : {faulted_box_and_horizon, crossing_squares})
        expect_valid_meshes(scenario().output);
}

TEST(BRepExplicitModeler, BuildsTheSameModelAgainWithTheInputNames) {
    BRep layered;
    {
        BRepBuilder builder{layered};
        detail::build_layered_box(builder, {{1, 1, 1}}, {{2, 2, 1}}, false);
    }
    BRepExplicitModeler modeler{layered.bounding_box()};
    modeler.add_brep(layered);
    const auto [first, first_mappings] = modeler.build();
    const auto [second, second_mappings] = modeler.build();
    ASSERT_EQ(first.nb_blocks(), 2u);
    EXPECT_EQ(first.nb_surfaces(), second.nb_surfaces());
    EXPECT_EQ(first.nb_lines(), second.nb_lines());
    EXPECT_EQ(first.nb_corners(), second.nb_corners());
    EXPECT_EQ(first.nb_unique_vertices(), second.nb_unique_vertices());
    std::multiset<std::string> names;
    const auto second_blocks = second.blocks();
    auto block = second_blocks.begin();
    for (const auto& rebuilt : first.blocks()) {
        names.emplace(rebuilt.name());
        EXPECT_EQ(rebuilt.name(), block->name());
        ASSERT_EQ(rebuilt.mesh().nb_vertices(), block->mesh().nb_vertices());
        for (index_t v = 0; v < rebuilt.mesh().nb_vertices(); ++v)
            EXPECT_EQ(rebuilt.mesh().point(v), block->mesh().point(v));
        ++block;
    }
    EXPECT_EQ(names, (std::multiset<std::string>{"lower", "upper"}));
    index_t nb_middle = 0;
    for (const auto& surface : first.surfaces())
        nb_middle += surface.name() == "middle";
    EXPECT_EQ(nb_middle, 1u);
}

TEST(BRepExplicitModeler, ComponentsWithoutMeshesAreLeftOut) {
    BRep input = detail::faulted_box_brep(unit_box, false);
    uuid empty_block;
    uuid empty_surface;
    {
        BRepBuilder builder{input};
        empty_block = builder.add_block();
        empty_surface = builder.add_surface();
        builder.add_surface_block_boundary_relationship(empty_surface, empty_block);
        builder.add_surface_block_boundary_relationship(empty_surface,
                                                        input.blocks().begin()->id());
    }
    BRepExplicitModeler modeler{unit_box};
    modeler.add_brep(input);
    auto [brep, mappings] = modeler.build();
    EXPECT_EQ(brep.nb_blocks(), 1u);
    EXPECT_EQ(brep.nb_surfaces(), 6u);
    EXPECT_FALSE(mappings.mapping(block_type).has_mapping_input(empty_block));
    EXPECT_FALSE(mappings.mapping(surface_type).has_mapping_input(empty_surface));
    expect_blocks_fill(brep, 1);
}

TEST(BRepExplicitModeler, RefusesBadInputKeepingWhatWasAdded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    BoundingBox<3> infinite;
    infinite.add_point(Point<3>{{0, 0, 0}});
    infinite.add_point(Point<3>{{std::numeric_limits<double>::infinity(), 1, 1}});
    EXPECT_THROW(BRepExplicitModeler{infinite}, QuarzelException);

    BRepExplicitModeler modeler{unit_box};
    const auto surface =
        detail::quad_surface({{Point<3>{{0, 0, 0.5}}, Point<3>{{1, 0, 0.5}},
                               Point<3>{{1, 1, 0.5}}, Point<3>{{0, 1, 0.5}}}});
    modeler.add_triangulated_surface(*surface);
    EXPECT_THROW(modeler.add_triangulated_surface(*surface), QuarzelException);
    const auto broken =
        detail::quad_surface({{Point<3>{{0, 0, 0.2}}, Point<3>{{1, 0, 0.2}},
                               Point<3>{{1, nan, 0.2}}, Point<3>{{0, 1, 0.2}}}});
    EXPECT_THROW(modeler.add_triangulated_surface(*broken), QuarzelException);

    BRep quads;
    {
        BRepBuilder builder{quads};
        const uuid id = builder.add_surface();
        auto mesh = SurfaceMesh<3>::create();
        auto mesh_builder = SurfaceMeshBuilder<3>::create(*mesh);
        for (const auto& point : {Point<3>{{0, 0, 0.7}}, Point<3>{{1, 0, 0.7}},
                                  Point<3>{{1, 1, 0.7}}, Point<3>{{0, 1, 0.7}}})
            mesh_builder->create_point(point);
        mesh_builder->create_polygon({0, 1, 2, 3});
        builder.update_surface_mesh(id, std::move(mesh));
    }
    EXPECT_THROW(modeler.add_brep(quads), QuarzelException);
    EXPECT_THROW(modeler.set_maximum_nb_tetrahedra(5), QuarzelException);

    // What was added before the refusals builds: the box cut in two.
    auto [brep, mappings] = modeler.build();
    EXPECT_EQ(brep.nb_blocks(), 2u);
    expect_blocks_fill(brep, 1);
}

}  // namespace
}  // namespace lithra
