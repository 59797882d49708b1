// stratigraphic_model.h: StratigraphicModel, an implicit structural model
// whose block meshes also carry stratigraphic coordinates: for every mesh
// vertex a point of the stratigraphic space (u, v, w), where each block has
// its own image, possibly overlapping the images of others.
//
//   StratigraphicModel model = stratigraphic_model_from_implicit_model(
//       std::move(implicit_model));            // u, v = x, y; w = implicit value
//   StratigraphicPoint s = model.stratigraphic_coordinates(block, vertex);
//   auto tetrahedron = model.stratigraphic_containing_polyhedron(block, s);
//   Point<3> xyz = model.geometric_coordinates(block, s, *tetrahedron);
//   auto images = model.stratigraphic_surface(block, surface);   // 1 or 2 meshes
//
// Storage: the location (u, v) of a vertex is the Point<2> vertex attribute
// stratigraphic_location_attribute_name of its block mesh; the stratigraphic
// coordinate w is the implicit value (ImplicitStructuralModel::
// implicit_attribute_name). Both follow the mesh through clone(). Where a
// block mesh is split along an internal surface (a fault ending inside the
// block), each copy of a split vertex has its own coordinates: the image of
// each side.
//
// Validity rule: every block tetrahedron must keep its orientation in
// stratigraphic space (so w grows upward wherever x, y, z are a right-handed
// frame). A tetrahedron whose image is flat or inverted cannot be located in:
// stratigraphic_model_from_implicit_model refuses the model, and the queries
// that locate (stratigraphic_containing_polyhedron, geometric_coordinates)
// refuse the block, with a QuarzelException naming the block and the
// tetrahedron.
//
// Every query throws QuarzelException when the block or surface is not this
// model's or when a block mesh lacks the coordinates. Queries never change
// the model; locating builds a tree per block on first use (a const cache,
// so one thread at a time). Changed only through StratigraphicModelBuilder.
// Movable; copies through clone().
#pragma once

#include <memory>
#include <vector>

#include <absl/strings/string_view.h>
#include <absl/types/optional.h>

#include "platform/geosciences/implicit_structural_model.h"
#include "platform/geosciences/stratigraphic_point.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {

class StratigraphicModelBuilder;

class StratigraphicModel : public ImplicitStructuralModel {
public:
    // stratigraphic_location_attribute_name: the Point<2> vertex attribute of
    // the block meshes holding the location coordinates (u, v).
    static constexpr absl::string_view stratigraphic_location_attribute_name =
        "stratigraphic_location";
    // stratigraphic_surface_polyhedron_facet_attribute_name: the
    // PolyhedronFacet polygon attribute of the meshes returned by
    // stratigraphic_surface.
    static constexpr absl::string_view stratigraphic_surface_polyhedron_facet_attribute_name =
        "stratigraphic_surface_polyhedron_facet";

    // The blocks have no locations until the builder sets them (or the
    // meshes already carry the attribute).
    explicit StratigraphicModel(ImplicitStructuralModel&& model);
    ~StratigraphicModel() override;
    StratigraphicModel(StratigraphicModel&& other) noexcept;
    StratigraphicModel& operator=(StratigraphicModel&& other) noexcept;

    // clone: deep copy, coordinates included, same uuids.
    StratigraphicModel clone() const;

    // stratigraphic_coordinates of a vertex of the block's mesh. Also throws
    // when the vertex does not exist.
    StratigraphicPoint stratigraphic_coordinates(const Block<3>& block,
                                                 index_t vertex) const;

    // stratigraphic_surface: the images, in the block's stratigraphic
    // coordinates, of a surface bounding the block or lying inside it. Each
    // image has the vertices and triangles of the surface mesh (same indices,
    // same vertex order, adjacencies computed, a fresh mesh uuid); its points
    // are the stratigraphic coordinates of the block-mesh vertices at the
    // surface vertices, and each triangle carries in the polygon attribute
    // stratigraphic_surface_polyhedron_facet_attribute_name the block-mesh
    // polyhedron facet lying on it on that side (PolyhedronFacet{} where the
    // block mesh has no facet on the triangle).
    // - A boundary surface gives one image.
    // - An internal surface gives two: first the side its triangles' normals
    //   point to, then the other side. Where the block mesh is not split
    //   along the surface both images have the same points.
    // Surface and block meshes are matched through equal vertex coordinates.
    // Throws QuarzelException when the surface neither bounds the block nor
    // lies inside it, when its mesh is not triangulated, or when a surface
    // vertex has no block-mesh vertex at its position. O(block vertices +
    // surface triangles).
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> stratigraphic_surface(
        const Block<3>& block, const Surface<3>& surface) const;

    // stratigraphic_containing_polyhedron: the tetrahedron of smallest index
    // whose closed stratigraphic image holds the point (decided exactly), none
    // when none does. About O(log n) after the block's tree is built.
    absl::optional<index_t> stratigraphic_containing_polyhedron(
        const Block<3>& block, const StratigraphicPoint& point) const;

    // geometric_coordinates: the xyz point of a stratigraphic point of a
    // block tetrahedron, through the affine map sending the tetrahedron's
    // stratigraphic image onto its xyz shape:
    // - a point equal to a vertex's image gives that vertex's point exactly;
    // - a point on an edge's image is interpolated between that edge's ends
    //   only, on a facet's image between that facet's corners only, so that
    //   neighbouring tetrahedra agree;
    // - a point inside through its barycentric coordinates;
    // - a point outside (a crossing rounded to doubles, for instance) at the
    //   barycentric coordinates clamped to the tetrahedron (negative ones set
    //   to 0, the others rescaled): the result always lies in the
    //   tetrahedron, up to rounding.
    // Corners sharing a coordinate give it exactly to every point of their
    // edge or facet.
    // Throws QuarzelException when the tetrahedron does not exist.
    Point<3> geometric_coordinates(const Block<3>& block, const StratigraphicPoint& point,
                                   index_t tetrahedron) const;

private:
    friend class StratigraphicModelBuilder;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
