// background_solid.h: a tetrahedral solid into which component surfaces are
// inserted exactly and whose tetrahedra are painted with the blocks that
// those surfaces enclose, with the macro information that records both.
//
//   detail::BackgroundSolid background{std::move(box_solid)};
//   detail::BackgroundSolidInserter{background}.insert_surface(horizon);
//   detail::BackgroundSolidPainter{background}.paint_volume(block_id, {horizon.id(),
//   ...}, {}); const TetrahedralSolid<3>& solid = background.solid();
//   background.component_blocks(tetrahedron);
//
// The solid's vertices keep exact rational coordinates inside (see
// detail/exact_tetrahedra.h); solid().point(v) is the nearest double point,
// or one a few units in the last place away where the nearest one would
// make a tetrahedron flat or inverted in doubles (an insertion may so move
// a few earlier vertices). Every insertion may renumber polyhedra, facets
// and edges; vertices are only ever added, so vertex indices and vertex
// attributes stay valid.
// The solid follows an insertion lazily: what it changed is copied aside,
// and brought into the solid by whatever member reads or changes it first,
// or on a second thread while the next insertion runs in the exact kernel.
// Either way it is done before any member returns: callers see a solid in
// step with every insertion, and nothing runs behind their back between
// calls. The macro information reads tags and blocks from the kernel
// through the solid's numbering, so it is never copied.
// Tetrahedra are positively oriented (negative ones of the given solid are
// reversed).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "platform/background/macro_info_3d.h"
#include "platform/mesh/tetrahedral_solid.h"

namespace lithra {
namespace detail {

class BackgroundSolid {
public:
    // Takes the solid over. Throws QuarzelException for a null solid, a flat
    // tetrahedron, a non-finite point or a facet shared by three tetrahedra.
    explicit BackgroundSolid(std::unique_ptr<TetrahedralSolid<3>> solid);
    ~BackgroundSolid();
    BackgroundSolid(BackgroundSolid&&) noexcept;
    // Forbids accidental copies of the exact kernel: use clone_solid() for
    // the mesh.
    BackgroundSolid(const BackgroundSolid&) = delete;
    BackgroundSolid& operator=(const BackgroundSolid&) = delete;

    const TetrahedralSolid<3>& solid() const;
    // clone_solid: an independent copy of the current tetrahedral solid.
    std::unique_ptr<TetrahedralSolid<3>> clone_solid() const;
    const MacroInfo3D& macro_info() const;

    // Shortcuts to macro_info().
    bool is_facet_part_of_component_elements(index_t facet, const uuid& mesh_id) const;
    const BlockList& component_blocks(index_t polyhedron) const;

    // edge_incident_component_facets: for each facet around the edge joining
    // the two vertices that lies on at least one component, its component
    // polygons. Empty when the vertices are not joined by an edge.
    absl::flat_hash_map<index_t, std::vector<MeshPolygon>> edge_incident_component_facets(
        const std::array<index_t, 2>& edge_vertices) const;

    // ComponentFacet: a facet lying on at least one component, a polyhedron
    // having it, and its component polygons (valid until the solid changes).
    struct ComponentFacet {
        index_t facet;
        index_t polyhedron;
        const FacetTags* polygons;
    };
    // component_facets_around_edge: what edge_incident_component_facets
    // gives, without copies, for an edge of `polyhedron` (its two vertices):
    // each facet once, in turning order from `polyhedron`. Throws
    // QuarzelException when the polyhedron lacks either vertex.
    absl::InlinedVector<ComponentFacet, 8> component_facets_around_edge(
        const std::array<index_t, 2>& edge_vertices, index_t polyhedron) const;
    // facets_of_component: the facets lying on a polygon of the component
    // mesh with this uuid, in increasing index order.
    std::vector<index_t> facets_of_component(const uuid& mesh_id) const;

    // delete_polyhedra removes the flagged polyhedra (one flag per polyhedron)
    // from the solid, its exact kernel and its macro information, and returns
    // old index -> new index (NO_ID when deleted). A wrong flag count throws
    // QuarzelException and changes nothing.
    std::vector<index_t> delete_polyhedra(const std::vector<bool>& to_delete);

    // validity_problems: "" when the exact kernel is valid (see
    // ExactTetrahedra::validity_problems) and the solid and the macro
    // information agree with it; else the first problem. A test tool.
    std::string validity_problems() const;
    // covered_fraction: see ExactTetrahedra::covered_fraction.
    double covered_fraction(const uuid& mesh_id, index_t triangle) const;

private:
    friend class BackgroundSolidInserter;
    friend class BackgroundSolidPainter;
    ExactTetrahedra& kernel();
    // insert runs an insertion into the kernel (returning the flags of
    // ExactTetrahedra::insert_surface) and queues the update it makes.
    void insert(const std::function<std::vector<bool>(ExactTetrahedra&)>& insertion);
    // alongside_update runs work that reads or changes the kernel alone
    // while the queued update of the solid runs on a second thread; both
    // are done when it returns.
    void alongside_update(const std::function<void(ExactTetrahedra&)>& work_on_kernel);
    // synchronize rebuilds the solid's polyhedra from the kernel.
    void synchronize();
    // synchronize_replaced queues the update of the solid after an
    // insertion that replaced the flagged polyhedra (see ExactTetrahedra::
    // insert_surface), which touches only those and the new ones.
    void synchronize_replaced(const std::vector<bool>& replaced);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace detail
}  // namespace lithra
