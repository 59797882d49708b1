// exact_tetrahedra.h: the exact kernel of the background solid, a tetrahedral
// mesh whose vertices keep exact rational coordinates, into which triangles
// are inserted so that each becomes a union of mesh facets.
//
//   detail::ExactTetrahedra mesh;
//   mesh.initialize(points, tetrahedra);           // tetrahedra of 4 vertex indices
//   mesh.insert_surface(surface_id, surface_points, surface_triangles);
//   const auto* tags = mesh.facet_tags({a, b, c});  // (surface_id, triangle) pairs
//   std::string problems = mesh.validity_problems();   // empty when valid
//
// Insertion of a surface. Each triangle T (plane P, edges e0, e1, e2) gets
// a wall per edge: a plane through the edge and a coordinate axis
// transversal to P, shared by the triangles of that edge when one axis suits
// them all. Within P, the walls' traces are the lines of T's edges.
// Triangle by triangle:
// 1. the tetrahedra whose closed set meets closed T are located (bucket grid
//    then exact test), and their cells (convex pieces, see below) examined;
// 2. a cell is left alone unless its section S by P meets T in some area:
//    S on the closed outer side of a wall's trace, or beyond T's corners
//    (no edge of T, as a segment, reaching S's interior), means no area;
// 3. a cell that P crosses is first cut by the walls whose edge reaches S's
//    interior (a cut of the whole cell, so the cells stay convex), keeping
//    for what follows the part on T's side; that part is then cut by P.
//    So P cuts only inside the prism over T: a neighbour nearly coplanar
//    with T finds the part beyond their common edge's wall on its outer
//    side and leaves it alone, instead of cutting a slab off it that no
//    double could represent. A cell with a face in P is not cut: that
//    face is split along the traces of the walls whose edge reaches S's
//    interior, keeping the part on T's side;
// 4. faces lying in P on T's side of every wall get T's tag.
// The cells form a conforming complex: a face or a segment shared by several
// cells is split once, for all of them (faces are shared records, segment
// splits are kept in one table and applied to every face that has the
// segment). A new vertex is only ever created strictly inside a segment, from
// the exact intersection with a plane, so no vertex is ever duplicated and a
// surface vertex that falls on a mesh vertex is that vertex. Which planes hold
// each vertex (the cutting plane, the planes holding both ends of its
// segment, the facets of the cut tetrahedra, every plane through a surface
// edge once two distinct ones do) and which segment line it splits are
// recorded, so that the signs and collinearities this knowledge decides cost
// no arithmetic; the rest are decided by interval filters, exactly when
// those cannot tell.
// Cells outlive the insertion: the mesh keeps its convex cells and their
// faces (each with the triangles the tetrahedra have on it), and the next
// surface cuts the cells, not the tetrahedra that fill them. Cell edges so
// stay on two input planes (facets of the initial tetrahedra, triangles'
// planes, walls), the vertices cuts make meet three such planes and the
// size of their exact coordinates does not grow from one surface to the
// next; and diagonals of a tetrahedralisation are never cut, which keeps
// cells and tetrahedra few.
// A tetrahedron no insertion has cut yet stands for a cell of its own.
// After the last triangle, the cells that were cut, that share a changed
// face with one or that hold a split segment are rebuilt: only their
// tetrahedra are replaced, the faces they keep keep their triangles.
// Tetrahedra of a cell share its blocks: blocks set apart on some of them
// (or tetrahedra deleted) make every tetrahedron a cell of its own again
// (inner vertices then become plain vertices of tetrahedra).
//
// Tetrahedralisation of a convex cell without new points: each cell is
// coned from one of its vertices v over the triangles of the faces not
// containing v; the faces containing v must then be fans from v, which a
// vertex in the middle of a collinear run of a face's boundary forbids.
// The cells to rebuild first choose their apexes in turn: among the
// vertices compatible with the faces kept and with the fans that cells
// chosen earlier reserved, the one giving the fewest tetrahedra, lying off
// the planes of the faces it is not on. Faces are then triangulated: fans
// from the reserved apex, else from the smallest fan apex, else (every
// vertex next to a collinear run) by chords between vertices, without new
// points. Cells choose most constrained first (fewest possible apexes). A
// cell with no possible apex is coned from a new vertex at its centroid,
// which it keeps as its inner vertex: a later cut hands it to the piece
// holding it, or, when it lies on the cutting plane, to the section face,
// which is then fanned from it (and a face cut through its inner vertex
// gets it on the chord). So a vertex once made is never dropped nor made
// twice.
//
// All decisions use exact predicates on the exact points; point() rounds
// them to doubles for the rest of the platform, moving a point by a few
// units in the last place where the nearest doubles would flatten or invert
// a tetrahedron (or make two vertices coincide) and a move repairs it. Each vertex
// keeps its exact point as integer homogeneous coordinates, with tight
// intervals around it for the filters: the points cuts make and the exact
// stage of the predicates (sides of planes, orientations, collinearity) are
// computed on those, which only multiply and add, where rationals would
// reduce every intermediate result; no rational point is kept.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <absl/container/inlined_vector.h>
#include <absl/types/span.h>

#include "platform/basic/uuid.h"
#include "platform/geometry/mesh_element.h"
#include "platform/geometry/point.h"

namespace lithra {
namespace detail {

// FacetTags: the component mesh polygons a facet lies on.
using FacetTags = absl::InlinedVector<MeshPolygon, 1>;
// BlockList: the blocks painted on a tetrahedron.
using BlockList = absl::InlinedVector<uuid, 1>;

class ExactTetrahedra {
public:
    ExactTetrahedra();
    ~ExactTetrahedra();
    ExactTetrahedra(ExactTetrahedra&&) noexcept;
    ExactTetrahedra& operator=(ExactTetrahedra&&) noexcept;
    // Forbids accidental copies of the exact points: use clone().
    ExactTetrahedra(const ExactTetrahedra&) = delete;
    ExactTetrahedra& operator=(const ExactTetrahedra&) = delete;
    std::unique_ptr<ExactTetrahedra> clone() const;

    // initialize replaces the content: `tetrahedra` index `points`.
    // Negatively oriented tetrahedra are reversed; a flat one, a non-finite
    // coordinate, an unknown vertex, or a facet shared by three tetrahedra
    // throws QuarzelException and leaves the content empty.
    void initialize(absl::Span<const Point<3>> points,
                    absl::Span<const std::array<index_t, 4>> tetrahedra);

    index_t nb_vertices() const;
    // point: the exact point rounded to doubles: the nearest ones, unless
    // they made a tetrahedron flat or inverted or two vertices coincide, in
    // which case one vertex is moved by a few units in the last place (see
    // rounding_repair.h).
    const Point<3>& point(index_t vertex) const;
    // moved_vertices: the vertices created before the last insertion whose
    // point() it changed, in increasing order (it may list newer ones too).
    const std::vector<index_t>& moved_vertices() const;
    // nb_unrepaired: the tetrahedra flat or inverted in doubles and the
    // coincident vertices that the last insertion left (see
    // rounding_repair.h).
    index_t nb_unrepaired() const;
    index_t nb_tetrahedra() const;
    // tetrahedron: vertices of a positively oriented tetrahedron.
    const std::array<index_t, 4>& tetrahedron(index_t tetrahedron) const;
    // tetrahedra: tetrahedron() of every tetrahedron.
    absl::Span<const std::array<index_t, 4>> tetrahedra() const;
    // adjacent: the tetrahedron across facet `facet` (opposite local vertex
    // `facet`), NO_ID on the border.
    index_t adjacent(index_t tetrahedron, local_index_t facet) const;
    // adjacencies: adjacent() of every tetrahedron and facet, for passes
    // over the whole mesh.
    absl::Span<const std::array<index_t, 4>> adjacencies() const;

    // facet_tags: the component polygons on the facet with these vertices
    // (any order); nullptr when it has none.
    const FacetTags* facet_tags(std::array<index_t, 3> vertices) const;
    index_t nb_tagged_facets() const;
    // for_each_tagged_facet calls `action(sorted vertices, tags)` for every
    // facet with at least one tag.
    template <typename Action>
    void for_each_tagged_facet(const Action& action) const;
    const BlockList& blocks(index_t tetrahedron) const;
    void set_blocks(index_t tetrahedron, BlockList blocks);

    // insert_surface inserts every triangle of the surface (`triangles` index
    // `points`): afterwards the part of each triangle inside the mesh is
    // exactly the union of the facets tagged (mesh_id, triangle index).
    // Triangles with collinear vertices cover no area and are skipped.
    // Tetrahedra are renumbered; blocks and earlier tags follow their
    // pieces. Throws QuarzelException on a non-finite coordinate (naming the
    // vertex) or an unknown vertex index, before anything is changed.
    // Returns one flag per tetrahedron before the call, true for those
    // replaced: the others keep their relative order, and the new
    // tetrahedra follow them.
    std::vector<bool> insert_surface(const uuid& mesh_id,
                                     absl::Span<const Point<3>> points,
                                     absl::Span<const std::array<index_t, 3>> triangles);

    // delete_tetrahedra removes the flagged tetrahedra (one flag per
    // tetrahedron; a wrong count throws QuarzelException) and the tags of
    // facets that no longer exist; the rest keep their order. The remaining
    // volume becomes the reference of validity_problems.
    void delete_tetrahedra(const std::vector<bool>& to_delete);

    // validity_problems checks, exactly: positive orientation of every
    // tetrahedron, adjacency symmetric and matching shared facets, no facet in
    // three tetrahedra, border facets only where there is no adjacent, total
    // volume equal to the initial one, every tagged facet lying in the plane of
    // its inserted triangle and inside it. Returns "" when all hold, else the
    // first problem found. Cost grows with the size of the exact numbers: a
    // test tool.
    std::string validity_problems() const;
    // inner_vertices: the vertices made strictly inside cells that none of
    // their own vertices could cone (see above), still inside a cell or a
    // face. A test tool.
    std::vector<index_t> inner_vertices() const;
    // has_surface: a surface with this mesh id was inserted.
    bool has_surface(const uuid& mesh_id) const;
    // covered_fraction: exact area of the facets tagged (mesh_id, triangle)
    // divided by the triangle's area, rounded to double; 1 exactly when the
    // triangle is covered. -1 for a triangle that was not inserted.
    double covered_fraction(const uuid& mesh_id, index_t triangle) const;

    // Impl is opaque outside the kernel (exact_tetrahedra_impl.h).
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    void visit_tags(const std::function<void(const std::array<index_t, 3>&,
                                             const FacetTags&)>& action) const;
};

template <typename Action>
void ExactTetrahedra::for_each_tagged_facet(const Action& action) const {
    visit_tags(action);
}

}  // namespace detail
}  // namespace lithra
