/*
 * Inserts a surface into the background mesh and paints the model's blocks onto its tetrahedra. It
 * then regrows the surface as connected parts through a breadth-first walk over the background
 * facets that carry it. extract seeds each part from an unvisited facet of the surface and adds
 * triangles one facet at a time across queued background edges. It stops at edges where another
 * component meets the surface and records those meetings as intersections. facet_visited_ lasts
 * for one extract call, so each facet joins at most one part; bmesh_to_part_, part_to_bmesh_, the
 * queue and the edge table describe only the part being built.
 */
#include "insertion/model/detail/surface_part_extractor.h"

#include <absl/strings/str_cat.h>

#include "platform/background/background_solid_inserter.h"
#include "platform/background/background_solid_painter.h"
#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {
namespace {

// Per-polyhedron count of the blocks painted on it, rewritten by insert_and_paint.
constexpr absl::string_view nb_blocks_attribute_name = "lithra_nb_blocks";
// Per-vertex link from a part vertex back to its background vertex, deleted before the part is
// returned.
constexpr absl::string_view part_points_attribute_name =
    "lithra_bmesh_to_surface_part_points";

}  // namespace

void insert_and_paint(ModelInserterState& state, const TriangulatedSurface<3>& surface) {
    BackgroundSolidInserter{*state.bmesh}.insert_surface(surface);
    // Every block at once: one pass over the background mesh for all.
    std::vector<PaintedVolume> volumes;
    for (const auto& block : state.model.blocks()) {
        // A block with no stratigraphic surface record still gets a volume, with both lists empty.
        PaintedVolume volume{block.id(), {}, {}};
        for (const auto& record : state.stratigraphic_surfaces) {
            if (*record.block_id != block.id())
                continue;
            if (record.side == StratigraphicSurfaceSide::boundary_side) {
                volume.boundary_mesh_ids.push_back(record.mesh->id());
            } else {
                // The flag is true only for a record on the first internal side.
                volume.internal_meshes.emplace_back(
                    *record.mesh, record.side == StratigraphicSurfaceSide::first_internal_side);
            }
        }
        volumes.push_back(std::move(volume));
    }
    BackgroundSolidPainter painter{*state.bmesh};
    painter.paint_volumes(volumes);
    const auto& solid = state.bmesh->solid();
    auto nb_blocks =
        solid.polyhedron_attribute_manager().find_or_create_attribute<VariableAttribute, index_t>(
            nb_blocks_attribute_name, 0u, {true, false});
    // Every polyhedron is rewritten, so no count from a previous painting survives; a tetrahedron
    // with no block gets 0.
    for (index_t t = 0; t < solid.nb_polyhedra(); ++t) {
        nb_blocks->set_value(t,
                             static_cast<index_t>(state.bmesh->component_blocks(t).size()));
    }
}

SurfacePartExtractor::SurfacePartExtractor(const BackgroundSolid& bmesh,
                                           const TriangulatedSurface<3>& surface)
    : bmesh_(bmesh), surface_(surface) {}

std::vector<ExtractedSurfacePart> SurfacePartExtractor::extract() {
    std::vector<ExtractedSurfacePart> parts;
    // An empty surface yields no parts and leaves the working arrays untouched.
    if (surface_.nb_polygons() == 0)
        return parts;
    const auto& solid = bmesh_.solid();
    const auto& facets = solid.facets();
    // These are sized once per call, and facet_visited_ is not reset between parts.
    facet_visited_.assign(facets.nb_facets(), false);
    bmesh_to_part_.assign(solid.nb_vertices(), NO_ID);
    // Only the surface's own facets can seed a part: they are scanned in
    // index order, as a scan of every facet would meet them.
    for (const index_t facet : bmesh_.facets_of_component(surface_.id())) {
        if (facet_visited_[facet])
            continue;
        // The facet is marked before the block test, so a seed facet with no block cannot be added
        // by a later part's walk either.
        facet_visited_[facet] = true;
        const auto& vertices = facets.facet_vertices(facet);
        const auto polyhedron_facet = solid.polyhedron_facet_from_vertices(vertices);
        const auto& blocks = bmesh_.component_blocks(polyhedron_facet->polyhedron_id);
        if (blocks.empty())
            continue;

        part_ = TriangulatedSurface<3>::create();
        part_builder_ = TriangulatedSurfaceBuilder<3>::create(*part_);
        part_to_bmesh_ =
            part_->vertex_attribute_manager()
                .find_or_create_attribute<VariableAttribute, index_t>(
                    part_points_attribute_name, NO_ID, {true, false});
        // Per-part state is reset here. bmesh_to_part_ is not reset, as it is cleared entry by
        // entry after the walk.
        queue_.clear();
        queue_front_ = 0;
        edge_table_.clear();
        part_polyhedra_.clear();
        PartIntersections intersections;
        initialize_propagation_queues(facet, polyhedron_facet->polyhedron_id);
        propagate(intersections);
        // Only this part's background vertices are set back to NO_ID. This restores the all-NO_ID
        // map in time proportional to the part rather than to the background mesh.
        for (index_t v = 0; v < part_->nb_vertices(); ++v)
            bmesh_to_part_[part_to_bmesh_->value(v)] = NO_ID;
        part_to_bmesh_.reset();
        part_->vertex_attribute_manager().delete_attribute(part_points_attribute_name);
        part_builder_.reset();
        // The part keeps the blocks of its seed tetrahedron only, whatever blocks its later
        // triangles touch.
        parts.push_back(ExtractedSurfacePart{std::move(part_), std::move(intersections),
                                             PartBlocks(blocks.begin(), blocks.end())});
    }
    return parts;
}

index_t SurfacePartExtractor::part_vertex(index_t bmesh_vertex) {
    // A reference into the map, so a new part vertex is stored in place; each background vertex
    // gets at most one vertex per part.
    index_t& vertex = bmesh_to_part_[bmesh_vertex];
    if (vertex == NO_ID) {
        vertex = part_builder_->create_point(bmesh_.solid().point(bmesh_vertex));
        part_to_bmesh_->set_value(vertex, bmesh_vertex);
    }
    return vertex;
}

SurfacePartExtractor::EdgeComponentFacets SurfacePartExtractor::component_facets_around(
    index_t edge, const PolygonEdge& part_edge) const {
    // The search around the background edge starts from the polyhedron stored for the part edge's
    // triangle.
    return bmesh_.component_facets_around_edge(bmesh_.solid().edges().edge_vertices(edge),
                                               part_polyhedra_[part_edge.polygon_id]);
}

index_t SurfacePartExtractor::add_triangle_next_to(index_t facet, index_t polyhedron,
                                                   index_t x, index_t y) {
    // z is the first facet vertex that is neither x nor y in this part; if it is still unmapped,
    // it gets its part vertex here.
    index_t z = NO_ID;
    for (const index_t bmesh_vertex : bmesh_.solid().facets().facet_vertices(facet)) {
        const index_t existing = bmesh_to_part_[bmesh_vertex];
        if (existing == NO_ID || (existing != x && existing != y)) {
            z = part_vertex(bmesh_vertex);
            break;
        }
    }
    part_polyhedra_.push_back(polyhedron);
    // The order y, x, z runs the shared edge from y to x, against the neighbour's x to y, which
    // keeps orientation consistent. Edge 0 of the new triangle is that shared edge.
    // part_polyhedra_ stays parallel to the triangle indices.
    return part_builder_->create_triangle({{y, x, z}});
}

void SurfacePartExtractor::initialize_propagation_queues(index_t facet, index_t polyhedron) {
    const auto vertices = bmesh_.solid().facets().facet_vertices(facet);
    const index_t p0 = part_vertex(vertices[0]);
    const index_t p1 = part_vertex(vertices[1]);
    // Called with p1, p0, the seed becomes (p0, p1, p2) in facet vertex order. Its edge i
    // therefore lies on the background edge from facet vertex i to vertex (i + 1) % 3, as the loop
    // pairs them.
    const index_t seed = add_triangle_next_to(facet, polyhedron, p1, p0);
    for (local_index_t i = 0; i < 3; ++i) {
        const auto edge = bmesh_.solid().edges().edge_from_vertices(
            {{vertices[i], vertices[(i + 1) % 3]}});
        if (!edge) {
            throw QuarzelException(
                "[initialize_propagation_queues] Should be able to find a bmesh edge");
        }
        queue_.push_back(*edge);
        edge_table_[*edge] = BMeshEdgeInfo{PolygonEdge{seed, i}, false};
    }
}

bool SurfacePartExtractor::record_intersections(index_t edge, const PolygonEdge& part_edge,
                                                const EdgeComponentFacets& around) {
    const auto& ends = bmesh_.solid().edges().edge_vertices(edge);
    // Each other component is recorded once, so a component on two facets around the edge gives
    // one intersection.
    absl::InlinedVector<uuid, 4> seen;
    for (const auto& entry : around) {
        for (const auto& polygon : *entry.polygons) {
            if (polygon.mesh_id == surface_.id())
                continue;
            if (std::find(seen.begin(), seen.end(), polygon.mesh_id) != seen.end())
                continue;
            seen.push_back(polygon.mesh_id);
            // same_orientation compares the background vertex of the part edge's first vertex with
            // the edge's first end.
            const index_t first = part_->polygon_edge_vertex(part_edge, 0);
            (*intersections_)[polygon.mesh_id].push_back(PartIntersection{
                edge, part_edge, part_to_bmesh_->value(first) == ends[0], polygon.polygon});
            // The other component's facet is marked visited, so the part never grows across it,
            // even where the surface lies on it too.
            facet_visited_[entry.facet] = true;
        }
    }
    // True stops propagation at this edge: the part ends there.
    return !seen.empty();
}

void SurfacePartExtractor::propagate(PartIntersections& intersections) {
    intersections_ = &intersections;
    // queue_ is never popped. queue_front_ moves along it, so edges appended by add_facet_across
    // are handled in order, breadth first.
    while (queue_front_ < queue_.size()) {
        const index_t edge = queue_[queue_front_++];
        // Copied, not referenced: add_facet_across inserts into edge_table_, and a flat_hash_map
        // insertion may move its elements.
        const BMeshEdgeInfo info = edge_table_.at(edge);
        // A closed edge was already linked from both sides.
        if (info.closed)
            continue;
        const auto around = component_facets_around(edge, info.part_edge);
        if (record_intersections(edge, info.part_edge, around))
            continue;
        // Every unvisited facet around the edge that carries the surface is added, so the part
        // branches at an edge with several such facets.
        for (const auto& entry : around) {
            if (facet_visited_[entry.facet])
                continue;
            for (const auto& polygon : *entry.polygons) {
                if (polygon.mesh_id == surface_.id()) {
                    add_facet_across(entry, info);
                    break;
                }
            }
        }
    }
    intersections_ = nullptr;
}

index_t SurfacePartExtractor::bmesh_edge(const PolygonEdge& part_edge) const {
    const index_t from = part_to_bmesh_->value(part_->polygon_edge_vertex(part_edge, 0));
    const index_t to = part_to_bmesh_->value(part_->polygon_edge_vertex(part_edge, 1));
    const auto edge = bmesh_.solid().edges().edge_from_vertices({{from, to}});
    if (!edge) {
        throw QuarzelException(
            "[polygon_edge_id_in_solid] Should be able to find a value for PolygonEdge ",
            part_edge.string(), " giving bmesh edge from vertex ", from, " to vertex ", to);
    }
    return *edge;
}

void SurfacePartExtractor::add_facet_across(const BackgroundSolid::ComponentFacet& facet,
                                            const BMeshEdgeInfo& info) {
    // Marked first, so the facet cannot be added again from its other edges.
    facet_visited_[facet.facet] = true;
    const index_t a = part_->polygon_edge_vertex(info.part_edge, 0);
    const index_t b = part_->polygon_edge_vertex(info.part_edge, 1);
    const index_t t = add_triangle_next_to(facet.facet, facet.polyhedron, a, b);
    // Links both triangles through edge 0 of the new one, the edge shared with the triangle of
    // info.part_edge.
    part_builder_->set_polygon_adjacent(info.part_edge, t);
    part_builder_->set_polygon_adjacent(PolygonEdge{t, 0}, info.part_edge.polygon_id);
    // Edges 1 and 2 are the new triangle's own edges: from a to z and from z to b.
    for (local_index_t i = 1; i < 3; ++i) {
        const PolygonEdge part_edge{t, i};
        const index_t edge = bmesh_edge(part_edge);
        auto found = edge_table_.find(edge);
        if (found != edge_table_.end()) {
            // Reached again from the other side. Where another component
            // lies on the edge (a surface ending inside the part, which
            // slits it), the two sides stay apart and this side records its
            // own intersections; elsewhere they are linked.
            if (record_intersections(edge, part_edge,
                                     component_facets_around(edge, part_edge))) {
                continue;
            }
            // closed makes propagate skip the other side's queued entry, since the two sides are
            // linked here.
            found->second.closed = true;
            const PolygonEdge other = found->second.part_edge;
            part_builder_->set_polygon_adjacent(part_edge, other.polygon_id);
            part_builder_->set_polygon_adjacent(other, t);
        } else {
            // A first visit: the edge is queued with this side as the one to grow from.
            queue_.push_back(edge);
            edge_table_.emplace(edge, BMeshEdgeInfo{part_edge, false});
        }
    }
}

}  // namespace detail
}  // namespace lithra
