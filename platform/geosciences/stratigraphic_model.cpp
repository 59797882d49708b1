/*
 * Implements the StratigraphicModel queries over block meshes whose vertices carry a (u, v)
 * location attribute and an implicit value w. Helpers read both attributes for a block, and
 * stratigraphic_tetrahedra maps each block tetrahedron into (u, v, w) space, rejecting flat or
 * inverted images. Impl::locator caches one TetrahedronLocator per block and rebuilds it when the
 * block's mesh object changes. stratigraphic_surface matches surface vertices to block vertices by
 * exact position and builds one or two image meshes. geometric_coordinates maps a stratigraphic
 * point back to xyz through the affine map of a single tetrahedron.
 */
#include "platform/geosciences/stratigraphic_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/orientation.h"
#include "platform/geometry/point_position.h"
#include "platform/geometry/vector.h"
#include "platform/geosciences/detail/stratigraphic_model_impl.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace {

using Locations = ReadOnlyAttribute<Point<2>>;
using Values = ReadOnlyAttribute<double>;

// Holds both attributes by shared pointer and assembles the point (u, v, w) from the location and
// the implicit value. For example, location (3, 5) with value 12.5 gives (3, 5, 12.5).
struct Coordinates {
    std::shared_ptr<const Locations> locations;
    std::shared_ptr<const Values> values;

    Point<3> point(index_t vertex) const {
        const auto& location = locations->value(vertex);
        return Point<3>{{location.value(0), location.value(1), values->value(vertex)}};
    }
};

// Throws unless both attributes exist, so the find_attribute results used by callers are present.
// The operation argument names the calling query in the message.
Coordinates coordinates_of(const Block<3>& block, absl::string_view operation) {
    const auto& attributes = block.mesh().vertex_attribute_manager();
    if (!attributes.attribute_exists(
            StratigraphicModel::stratigraphic_location_attribute_name) ||
        !attributes.attribute_exists(ImplicitStructuralModel::implicit_attribute_name)) {
        throw QuarzelException("[", operation, "] The mesh of block ",
                               block.id().string(), " has no stratigraphic coordinates.");
    }
    return {attributes.find_attribute<Point<2>>(
                StratigraphicModel::stratigraphic_location_attribute_name),
            attributes.find_attribute<double>(
                ImplicitStructuralModel::implicit_attribute_name)};
}

// Scalar triple product (b−a)×(c−a)·(d−a), equal to six times the signed volume of abcd. Only its
// ratios are used, so the factor cancels.
double determinant(const Point<3>& a, const Point<3>& b, const Point<3>& c,
                   const Point<3>& d) {
    return cross(Vector<3>{a, b}, Vector<3>{a, c}).dot(Vector<3>{a, d});
}

// Unsigned, and equal to twice the triangle's area. Only ratios of these values are used, so the
// factor cancels.
double area(const Point<3>& a, const Point<3>& b, const Point<3>& c) {
    return cross(Vector<3>{a, b}, Vector<3>{a, c}).length();
}

}  // namespace

namespace detail {

// The block is looked up in the model, so a foreign block throws there. Images are pushed in
// polyhedron order, so entry t of the result is the image of polyhedron t, which is the index a
// locator reports.
std::vector<Tetrahedron> stratigraphic_tetrahedra(const StratigraphicModel& model,
                                                  const Block<3>& block,
                                                  absl::string_view operation) {
    const auto& own = model.block(block.id());
    const auto& mesh = own.mesh();
    const auto coordinates = coordinates_of(own, operation);
    std::vector<Tetrahedron> tetrahedra;
    tetrahedra.reserve(mesh.nb_polyhedra());
    for (index_t t = 0; t < mesh.nb_polyhedra(); ++t) {
        const auto vertices = mesh.polyhedron_vertices(t);
        Tetrahedron image{coordinates.point(vertices[0]), coordinates.point(vertices[1]),
                          coordinates.point(vertices[2]), coordinates.point(vertices[3])};
        const Side geometric =
            orientation_3d(mesh.point(vertices[0]), mesh.point(vertices[1]),
                           mesh.point(vertices[2]), mesh.point(vertices[3]));
        const auto& p = image.vertices();
        const Side stratigraphic = orientation_3d(p[0], p[1], p[2], p[3]);
        // The image must have the same nonzero orientation as the xyz tetrahedron. One bad
        // tetrahedron rejects the whole block, since no locator is then built.
        if (stratigraphic == Side::zero || stratigraphic != geometric) {
            throw QuarzelException(
                "[", operation, "] Tetrahedron ", t, " of block ",
                block.id().string(), " is ",
                stratigraphic == Side::zero ? "flat" : "inverted",
                " in stratigraphic space: points cannot be located in it.");
        }
        tetrahedra.push_back(std::move(image));
    }
    return tetrahedra;
}

}  // namespace detail

const detail::TetrahedronLocator& StratigraphicModel::Impl::locator(
    const StratigraphicModel& model, const Block<3>& block,
    absl::string_view operation) const {
    const auto& mesh = model.block(block.id()).mesh();
    // operator[] creates an empty entry on first use. The cache is rebuilt when it has no locator
    // or when the block's mesh is no longer the object it was built from, as after
    // update_block_mesh.
    auto& tree = trees[block.id()];
    if (!tree.locator || tree.mesh != &mesh) {
        tree.locator = std::make_unique<detail::TetrahedronLocator>(
            detail::stratigraphic_tetrahedra(model, block, operation));
        tree.mesh = &mesh;
    }
    return *tree.locator;
}

constexpr absl::string_view StratigraphicModel::stratigraphic_location_attribute_name;
constexpr absl::string_view
    StratigraphicModel::stratigraphic_surface_polyhedron_facet_attribute_name;

StratigraphicModel::StratigraphicModel(ImplicitStructuralModel&& model)
    : ImplicitStructuralModel(std::move(model)), impl_(new Impl) {}
StratigraphicModel::~StratigraphicModel() = default;
StratigraphicModel::StratigraphicModel(StratigraphicModel&& other) noexcept = default;
StratigraphicModel& StratigraphicModel::operator=(StratigraphicModel&& other) noexcept =
    default;

// The copy gets a new, empty Impl, so its locators are built afresh on its first locating query.
StratigraphicModel StratigraphicModel::clone() const {
    // The coordinates are mesh attributes: the implicit model's deep copy
    // carries them.
    return StratigraphicModel{ImplicitStructuralModel::clone()};
}

StratigraphicPoint StratigraphicModel::stratigraphic_coordinates(const Block<3>& block,
                                                                 index_t vertex) const {
    const auto& own = this->block(block.id());
    const auto coordinates = coordinates_of(own, "StratigraphicModel::stratigraphic_coordinates");
    // Checked after coordinates_of, so a block without coordinates is reported before a bad vertex
    // index.
    if (vertex >= own.mesh().nb_vertices()) {
        throw QuarzelException("[StratigraphicModel::stratigraphic_coordinates] Vertex ",
                               vertex, " does not exist in the mesh of block ",
                               block.id().string(), ".");
    }
    return StratigraphicPoint{coordinates.locations->value(vertex),
                              coordinates.values->value(vertex)};
}

std::vector<std::unique_ptr<TriangulatedSurface<3>>>
StratigraphicModel::stratigraphic_surface(const Block<3>& block,
                                          const Surface<3>& surface) const {
    const auto& own_block = this->block(block.id());
    const auto& own_surface = this->surface(surface.id());
    // A surface must either bound the block or lie inside it. The boundary case decides below that
    // only one side is built.
    const bool boundary = is_boundary(own_surface, own_block);
    if (!boundary && !is_internal(own_surface, own_block)) {
        throw QuarzelException("[StratigraphicModel::stratigraphic_surface] Surface ",
                               surface.id().string(), " neither bounds block ",
                               block.id().string(), " nor lies inside it.");
    }
    // Only TriangulatedSurface meshes are accepted, because triangles are read and copied one for
    // one into the images.
    const auto* triangles =
        dynamic_cast<const TriangulatedSurface<3>*>(&own_surface.mesh());
    if (triangles == nullptr) {
        throw QuarzelException("[StratigraphicModel::stratigraphic_surface] The mesh of "
                               "surface ",
                               surface.id().string(), " is not triangulated.");
    }
    const auto& solid = own_block.mesh();
    const auto coordinates = coordinates_of(own_block, "StratigraphicModel::stratigraphic_surface");

    // Block-mesh vertices by position: two where the mesh is split.
    absl::flat_hash_map<Point<3>, absl::InlinedVector<index_t, 2>> by_point;
    by_point.reserve(solid.nb_vertices());
    // Keys are compared by exact Point<3> equality, so a surface vertex matches only block
    // vertices at identical coordinates.
    for (index_t v = 0; v < solid.nb_vertices(); ++v)
        by_point[solid.point(v)].push_back(v);
    std::vector<const absl::InlinedVector<index_t, 2>*> candidates(
        triangles->nb_vertices());
    for (index_t v = 0; v < triangles->nb_vertices(); ++v) {
        const auto found = by_point.find(triangles->point(v));
        if (found == by_point.end()) {
            throw QuarzelException("[StratigraphicModel::stratigraphic_surface] Vertex ",
                                   v, " of surface ", surface.id().string(),
                                   " has no vertex of the mesh of block ",
                                   block.id().string(), " at its position.");
        }
        // These pointers into by_point stay valid because the map is not changed after it is
        // filled.
        candidates[v] = &found->second;
    }

    // For each side (0: normal side, 1: the other; a boundary surface uses
    // the side where the block lies), the block facet on each triangle and
    // the block vertex of each surface vertex.
    const index_t nb_sides = boundary ? 1 : 2;
    // Room for two sides. Only the first nb_sides entries are filled and read.
    std::array<std::vector<PolyhedronFacet>, 2> facets;
    std::array<std::vector<index_t>, 2> vertex_of;
    for (index_t s = 0; s < nb_sides; ++s) {
        facets[s].assign(triangles->nb_polygons(), PolyhedronFacet{});
        // NO_ID marks a surface vertex that has not yet been given a block vertex on that side.
        vertex_of[s].assign(triangles->nb_vertices(), NO_ID);
    }
    for (index_t t = 0; t < triangles->nb_polygons(); ++t) {
        const auto corners = triangles->polygon_vertices(t);
        const Triangle<3> shape = triangles->triangle(t);
        const auto& c0 = *candidates[corners[0]];
        const auto& c1 = *candidates[corners[1]];
        const auto& c2 = *candidates[corners[2]];
        // Holds the distinct facets found on this triangle. add skips a facet already seen, since
        // the same facet can arise from several vertex triples or through adjacency.
        absl::InlinedVector<PolyhedronFacet, 4> found;
        const auto add = [&](const PolyhedronFacet& facet) {
            for (const auto& other : found) {
                if (other == facet)
                    return;
            }
            found.push_back(facet);
        };
        // Tries every combination of candidate copies. With no split vertex this is one triple;
        // with all three corners split it is 2×2×2 = 8.
        for (const index_t a : c0) {
            for (const index_t b : c1) {
                for (const index_t c : c2) {
                    const auto facet = solid.polyhedron_facet_from_vertices(
                        std::array<index_t, 3>{{a, b, c}});
                    if (!facet)
                        continue;
                    add(*facet);
                    // The facet on the other side is added too, so an internal triangle also
                    // yields the neighbouring polyhedron's facet when only one triple forms a
                    // facet.
                    if (const auto across = solid.polyhedron_adjacent_facet(*facet))
                        add(*across);
                }
            }
        }
        for (const auto& facet : found) {
            // The side of this polyhedron vertex relative to the surface triangle picks the side
            // the facet is filed under, the positive side being the normal side. A vertex in the
            // triangle's plane gives no side, and that facet is skipped.
            const index_t apex =
                solid.polyhedron_vertex({facet.polyhedron_id, facet.facet_id});
            const Side side = point_side_to_triangle(solid.point(apex), shape);
            index_t s = 0;
            if (!boundary) {
                if (side == Side::zero)
                    continue;
                s = side == Side::positive ? 0 : 1;
            }
            // The first facet found for a side and triangle is kept; later ones are ignored.
            if (facets[s][t].polyhedron_id != NO_ID)
                continue;
            facets[s][t] = facet;
            const auto facet_vertices = solid.polyhedron_facet_vertices(facet);
            // Corners are matched to facet vertices by exact position, and the first match per
            // side is kept. A split vertex therefore takes the copy that lies on that side's
            // facet.
            for (const index_t corner : corners) {
                for (const index_t v : facet_vertices) {
                    if (solid.point(v) == triangles->point(corner) &&
                        vertex_of[s][corner] == NO_ID) {
                        vertex_of[s][corner] = v;
                    }
                }
            }
        }
    }

    std::vector<std::unique_ptr<TriangulatedSurface<3>>> images;
    for (index_t s = 0; s < nb_sides; ++s) {
        auto image = TriangulatedSurface<3>::create();
        auto builder = TriangulatedSurfaceBuilder<3>::create(*image);
        for (index_t v = 0; v < triangles->nb_vertices(); ++v) {
            // A vertex on no facet of this side (a triangle the block mesh
            // does not follow) takes the first block vertex at its position.
            const index_t block_vertex =
                vertex_of[s][v] != NO_ID ? vertex_of[s][v] : candidates[v]->front();
            builder->create_point(coordinates.point(block_vertex));
        }
        for (index_t t = 0; t < triangles->nb_polygons(); ++t) {
            const auto corners = triangles->polygon_vertices(t);
            // The same corner indices, in the same order, as the surface mesh, so vertex and
            // triangle indices of each image equal those of the surface.
            builder->create_triangle({{corners[0], corners[1], corners[2]}});
        }
        builder->compute_polygon_adjacencies();
        auto attribute =
            image->polygon_attribute_manager()
                .find_or_create_attribute<VariableAttribute, PolyhedronFacet>(
                    stratigraphic_surface_polyhedron_facet_attribute_name,
                    PolyhedronFacet{}, {false, false});
        // A triangle with no facet on this side keeps PolyhedronFacet{}.
        for (index_t t = 0; t < triangles->nb_polygons(); ++t)
            attribute->set_value(t, facets[s][t]);
        images.push_back(std::move(image));
    }
    return images;
}

absl::optional<index_t> StratigraphicModel::stratigraphic_containing_polyhedron(
    const Block<3>& block, const StratigraphicPoint& point) const {
    // Builds the block's locator on first use, which may throw for a flat or inverted tetrahedron.
    // Only the first hit is returned, although a point on a shared facet or edge lies in several
    // closed images.
    const auto hits =
        impl_->locator(*this, block, "StratigraphicModel::stratigraphic_containing_polyhedron")
            .containing_tetrahedra(point.stratigraphic_coordinates());
    if (hits.empty())
        return absl::nullopt;
    return hits.front().tetrahedron;
}

Point<3> StratigraphicModel::geometric_coordinates(const Block<3>& block,
                                                   const StratigraphicPoint& point,
                                                   index_t tetrahedron) const {
    const auto& own = this->block(block.id());
    const auto& mesh = own.mesh();
    // Checked before reading the coordinates, so a bad index fails before any attribute lookup.
    if (tetrahedron >= mesh.nb_polyhedra()) {
        throw QuarzelException("[StratigraphicModel::geometric_coordinates] Tetrahedron ",
                               tetrahedron, " does not exist in the mesh of block ",
                               block.id().string(), ".");
    }
    const auto coordinates = coordinates_of(own, "StratigraphicModel::geometric_coordinates");
    const auto vertices = mesh.polyhedron_vertices(tetrahedron);
    std::array<Point<3>, 4> image;
    std::array<Point<3>, 4> shape;
    for (local_index_t k = 0; k < 4; ++k) {
        image[k] = coordinates.point(vertices[k]);
        shape[k] = mesh.point(vertices[k]);
    }
    const Point<3> p = point.stratigraphic_coordinates();
    const Position position =
        point_tetrahedron_position(p, Tetrahedron{image[0], image[1], image[2], image[3]});
    const auto code = static_cast<std::uint8_t>(position);
    // Subtracting vertex0 from the code gives the local corner, returned as its exact xyz point.
    // For example, vertex2 returns shape[2].
    if (position >= Position::vertex0 && position <= Position::vertex3)
        return shape[code - static_cast<std::uint8_t>(Position::vertex0)];
    // Results are written as a corner plus weighted differences, so that a
    // point on an axis-aligned edge or facet keeps that coordinate exactly.
    if (position >= Position::edge01 && position <= Position::edge23) {
        const auto& ends =
            Tetrahedron::edge_vertices[code - static_cast<std::uint8_t>(Position::edge01)];
        const Vector<3> edge{image[ends[0]], image[ends[1]]};
        // t is the fraction along the edge image of p's projection. For example, ends (0,0,0) and
        // (0,0,4) with p = (0,0,1) give t = 0.25, a quarter of the way along the xyz edge.
        const double t = Vector<3>{image[ends[0]], p}.dot(edge) / edge.length2();
        return shape[ends[0]] + (shape[ends[1]] - shape[ends[0]]) * t;
    }
    if (position >= Position::facet0 && position <= Position::facet3) {
        const auto& local =
            Tetrahedron::facet_vertices[code - static_cast<std::uint8_t>(Position::facet0)];
        const Point<3>& a = image[local[0]];
        const Point<3>& b = image[local[1]];
        const Point<3>& c = image[local[2]];
        // w1 and w2 are the weights of b and c, taken from sub-triangle area ratios, which is
        // valid because p lies on the facet. For example, a = (0,0,0), b = (1,0,0), c = (0,1,0)
        // and p = (0.25,0.5,0) give total = 1, w1 = 0.25 and w2 = 0.5.
        const double total = area(a, b, c);
        const double w1 = area(a, p, c) / total;
        const double w2 = area(a, b, p) / total;
        const Point<3>& origin = shape[local[0]];
        return origin + (shape[local[1]] - origin) * w1 + (shape[local[2]] - origin) * w2;
    }
    // Inside or outside: barycentric coordinates in the whole image, which
    // is not flat (checked over the block, once). Outside, negative weights
    // are clamped to 0 and the others rescaled: a point just off the image
    // (a crossing rounded to doubles) is taken on it, never outside the
    // tetrahedron.
    impl_->locator(*this, block, "StratigraphicModel::geometric_coordinates");
    const double total = determinant(image[0], image[1], image[2], image[3]);
    // Weight k is the volume ratio with corner k replaced by p. For the unit tetrahedron (0,0,0),
    // (1,0,0), (0,1,0), (0,0,1) and p = (0.25,0.25,0.25), each weight is 0.25.
    std::array<double, 4> weights{{determinant(p, image[1], image[2], image[3]) / total,
                                   determinant(image[0], p, image[2], image[3]) / total,
                                   determinant(image[0], image[1], p, image[3]) / total,
                                   determinant(image[0], image[1], image[2], p) / total}};
    // The weights sum to 1, so at least one is positive and sum is never zero. For example, (−0.1,
    // 0.5, 0.3, 0.3) clamps to (0, 0.5, 0.3, 0.3) with sum 1.1, giving about (0, 0.4545, 0.2727,
    // 0.2727).
    if (position == Position::outside) {
        double sum = 0;
        for (auto& weight : weights) {
            weight = std::max(weight, 0.0);
            sum += weight;
        }
        for (auto& weight : weights)
            weight /= sum;
    }
    // From the corner of largest weight, so that a clamped point on a facet
    // only moves along that facet.
    const auto heaviest = static_cast<local_index_t>(
        std::max_element(weights.begin(), weights.end()) - weights.begin());
    const Point<3>& origin = shape[heaviest];
    Point<3> result = origin;
    for (local_index_t k = 0; k < 4; ++k) {
        // Zero weights are skipped, so their corners add not even a rounding error to the result.
        if (k != heaviest && weights[k] != 0)
            result = result + (shape[k] - origin) * weights[k];
    }
    return result;
}

}  // namespace lithra
