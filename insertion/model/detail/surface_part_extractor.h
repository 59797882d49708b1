// surface_part_extractor.h: the first step of a model-inserter selection: the
// selected surface (in stratigraphic coordinates) is inserted into the
// background mesh of stratigraphic space, whose tetrahedra are repainted with
// the blocks, then rebuilt facet by facet into connected parts that stop
// wherever another component of the background mesh meets them.
//
//   detail::insert_and_paint(state, surface);
//   detail::SurfacePartExtractor extractor{*state.bmesh, surface};
//   std::vector<detail::ExtractedSurfacePart> parts = extractor.extract();
//
// Parts come in the order of their seed facets' indices; each part's
// triangles are built with consistent orientation and linked by adjacency;
// each meeting with another component along a background edge is one
// PartIntersection, recorded under that component's mesh uuid.
#pragma once

#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "insertion/model/detail/stratigraphic_surface_side.h"
#include "platform/geometry/mesh_element.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace detail {

struct PartIntersection {
    // bmesh_edge: the background edge where the part meets the component.
    index_t bmesh_edge{NO_ID};
    // part_edge: the part triangle edge on that background edge.
    PolygonEdge part_edge;
    // same_orientation: the part edge's first vertex is the background
    // edge's first vertex.
    bool same_orientation{false};
    // surface_polygon: the component mesh polygon on a facet around the edge.
    index_t surface_polygon{NO_ID};
};

using PartIntersections = absl::flat_hash_map<uuid, std::vector<PartIntersection>>;
using PartBlocks = absl::InlinedVector<uuid, 1>;

struct ExtractedSurfacePart {
    std::unique_ptr<TriangulatedSurface<3>> mesh;
    PartIntersections intersections;
    // blocks: those painted on the tetrahedron next to the seed facet.
    PartBlocks blocks;
};

// insert_and_paint inserts the surface into the background mesh for good,
// paints every block of the model with its surfaces' stratigraphic meshes
// and rewrites the polyhedron attribute "lithra_nb_blocks".
void insert_and_paint(ModelInserterState& state, const TriangulatedSurface<3>& surface);

class SurfacePartExtractor {
public:
    // The background mesh is only read; both must outlive the extractor.
    SurfacePartExtractor(const BackgroundSolid& bmesh, const TriangulatedSurface<3>& surface);

    // extract: the parts. Throws QuarzelException
    // "[initialize_propagation_queues] ..." or "[polygon_edge_id_in_solid]
    // ..." when an edge of a part triangle has no background edge.
    std::vector<ExtractedSurfacePart> extract();

private:
    struct BMeshEdgeInfo {
        PolygonEdge part_edge;
        bool closed{false};
    };

    using EdgeComponentFacets = absl::InlinedVector<BackgroundSolid::ComponentFacet, 8>;

    index_t part_vertex(index_t bmesh_vertex);
    // component_facets_around: the facets on some component around the
    // background edge of a part edge.
    EdgeComponentFacets component_facets_around(index_t edge,
                                                const PolygonEdge& part_edge) const;
    // record_intersections records, for the part edge on the background
    // edge, one intersection per other component met there; false when
    // there is none.
    bool record_intersections(index_t edge, const PolygonEdge& part_edge,
                              const EdgeComponentFacets& around);
    // add_triangle_next_to adds the triangle of `facet`, a facet of
    // `polyhedron`.
    index_t add_triangle_next_to(index_t facet, index_t polyhedron, index_t x, index_t y);
    void initialize_propagation_queues(index_t facet, index_t polyhedron);
    void propagate(PartIntersections& intersections);
    void add_facet_across(const BackgroundSolid::ComponentFacet& facet,
                          const BMeshEdgeInfo& info);
    index_t bmesh_edge(const PolygonEdge& part_edge) const;

    const BackgroundSolid& bmesh_;
    const TriangulatedSurface<3>& surface_;
    absl::InlinedVector<bool, 256> facet_visited_;
    std::unique_ptr<TriangulatedSurface<3>> part_;
    std::unique_ptr<TriangulatedSurfaceBuilder<3>> part_builder_;
    absl::InlinedVector<index_t, 64> bmesh_to_part_;
    std::shared_ptr<VariableAttribute<index_t>> part_to_bmesh_;
    // part_polyhedra_: a background polyhedron having the facet of each part
    // triangle, from which the polyhedra around its edges are found.
    std::vector<index_t> part_polyhedra_;
    std::vector<index_t> queue_;
    std::size_t queue_front_{0};
    absl::flat_hash_map<index_t, BMeshEdgeInfo> edge_table_;
    PartIntersections* intersections_{nullptr};
};

}  // namespace detail
}  // namespace lithra
