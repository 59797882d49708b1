// stratigraphic_section.h: StratigraphicSection, an implicit cross-section
// whose surface meshes also carry stratigraphic coordinates: for every mesh
// vertex, a point of a second plane (the stratigraphic space) in which each
// surface has its own image, possibly overlapping the images of others.
//
//   StratigraphicSection model{ImplicitCrossSection{CrossSection{std::move(section)}}};
//   StratigraphicSectionBuilder builder{model};
//   builder.set_stratigraphic_coordinates(surface.id(), vertex, Point<2>{{u, v}});
//   auto polygon = model.stratigraphic_containing_polygon(surface, Point<2>{{u, v}});
//   Point<2> xy = model.geometric_coordinates(surface, Point<2>{{u, v}}, *polygon);
//   auto images = model.stratigraphic_line(surface, line);   // 1 or 2 curves
//
// The coordinates of a surface are its mesh's Point<2> vertex attribute named
// stratigraphic_coordinates_attribute_name, so they follow the mesh through
// clone() and mesh copies. Where a mesh is split along a fault, each copy of
// a split vertex has its own coordinates: the image of each side.
//
// Every query throws QuarzelException when the surface or line is not this
// model's, when the surface mesh has no stratigraphic coordinates, or when a
// polygon it reads is not a triangle. Queries never change the model.
// Changed only through StratigraphicSectionBuilder. Movable; copies through
// clone().
#pragma once

#include <memory>
#include <vector>

#include <absl/strings/string_view.h>
#include <absl/types/optional.h>

#include "platform/geosciences/implicit_cross_section.h"

namespace lithra {

class StratigraphicSectionBuilder;

class StratigraphicSection : public ImplicitCrossSection {
public:
    // stratigraphic_coordinates_attribute_name: the Point<2> vertex attribute
    // of the surface meshes holding the stratigraphic coordinates.
    static constexpr absl::string_view stratigraphic_coordinates_attribute_name =
        "stratigraphic_coordinates";
    // stratigraphic_line_polygon_edge_attribute_name: the PolygonEdge edge
    // attribute of the curves returned by stratigraphic_line.
    static constexpr absl::string_view stratigraphic_line_polygon_edge_attribute_name =
        "stratigraphic_line_polygon_edge";

    // The surfaces have no stratigraphic coordinates until the builder sets
    // them (or the meshes already carry the attribute).
    explicit StratigraphicSection(ImplicitCrossSection&& model);
    ~StratigraphicSection() override;
    StratigraphicSection(StratigraphicSection&& other) noexcept;
    StratigraphicSection& operator=(StratigraphicSection&& other) noexcept;

    // clone: deep copy, stratigraphic coordinates included, same uuids.
    StratigraphicSection clone() const;

    // stratigraphic_coordinates of a vertex of the surface's mesh. Also
    // throws when the vertex does not exist.
    Point<2> stratigraphic_coordinates(const Surface<2>& surface, index_t vertex) const;

    // stratigraphic_line: the images, in the surface's stratigraphic
    // coordinates, of a line that bounds the surface or lies inside it. Each
    // curve follows the polygon edges of the surface mesh that run along the
    // line on one side of it: edge i of a curve runs from the image of
    // the polygon edge's first vertex to that of its second vertex (so a
    // curve has the orientation of the polygons it borders), and carries that
    // PolygonEdge in the edge attribute stratigraphic_line_polygon_edge_attribute_name.
    // Curve edges come in the order of the line's edges; a vertex shared by
    // two consecutive edges is one curve vertex.
    // Sides: the left side of the line (polygon edges running in the
    // direction of the line's edges, the polygons on their left for
    // counter-clockwise meshes) comes first, then the right side.
    // - A boundary line gives one curve per side on which the surface lies,
    //   that is one curve, or two for a line the surface borders on both
    //   sides.
    // - An internal line gives exactly two curves, left then right; the mesh
    //   may be split along the line or not.
    // Line and surface mesh edges are matched through the unique vertices of
    // their ends. Throws QuarzelException when the line neither bounds the
    // surface nor lies inside it, or when an edge of the line follows no
    // polygon edge of the surface on a side where one is required (every
    // edge of a boundary line on at least one side, of an internal line on
    // both). O(number of polygons + number of line edges).
    std::vector<std::unique_ptr<EdgedCurve<2>>> stratigraphic_line(
        const Surface<2>& surface, const Line<2>& line) const;

    // geometric_coordinates: the geometric point of a stratigraphic point of
    // a polygon (a triangle) of the surface. The point is mapped by the affine
    // map sending the polygon's stratigraphic triangle onto its geometric
    // triangle:
    // - a point equal to a vertex's image gives that vertex's point exactly;
    // - a point on an edge's image is interpolated between the edge's two
    //   ends only, so that both triangles sharing the edge agree;
    // - any other point, outside the triangle included, through its
    //   barycentric coordinates in the stratigraphic triangle. Points just
    //   outside (crossings rounded to doubles) thus map continuously; far
    //   outside the result is an extrapolation.
    // Throws QuarzelException when the polygon does not exist or is not a
    // triangle, or when the point is not on a vertex or edge of a flat
    // stratigraphic triangle (no affine map exists).
    Point<2> geometric_coordinates(const Surface<2>& surface,
                                   const Point<2>& stratigraphic_point,
                                   index_t polygon) const;

    // stratigraphic_containing_polygon: the polygon of smallest index whose
    // closed stratigraphic triangle holds the point (decided exactly), none
    // when no polygon of the surface holds it. O(number of polygons).
    absl::optional<index_t> stratigraphic_containing_polygon(
        const Surface<2>& surface, const Point<2>& stratigraphic_point) const;

private:
    friend class StratigraphicSectionBuilder;
};

}  // namespace lithra
