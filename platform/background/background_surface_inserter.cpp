/*
 * Inserts curve edges into a background surface exactly and carries its attributes and macro
 * records across the change. Every edge is checked and turned into a segment first. Edges holding
 * records are marked as kept, and insert_segments_exactly computes new points, new and removed
 * triangles, and the pieces each kept or inserted edge becomes. The mesh is then rebuilt through a
 * SurfaceMeshBuilder, and all edge and vertex records are rebuilt from the pieces. Finally, the
 * vertex search is invalidated when points were added.
 */
#include "platform/background/background_surface_inserter.h"

#include <cmath>

#include "platform/background/detail/exact_segment_insertion.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/surface_mesh_builder.h"

namespace lithra {

namespace {

// Rejects NaN and infinite coordinates on either axis.
bool is_finite(const Point<2>& point) {
    return std::isfinite(point.value(0)) && std::isfinite(point.value(1));
}

}  // namespace

BackgroundSurfaceInserter::BackgroundSurfaceInserter(detail::BackgroundSurface& surface)
    : surface_(surface) {}

void BackgroundSurfaceInserter::insert_curve_edges(const EdgedCurve<2>& curve,
                                                   absl::Span<const index_t> edges) {
    std::vector<detail::SegmentToInsert> segments;
    segments.reserve(edges.size());
    for (const index_t edge : edges) {
        // All edges are checked before the surface is touched, so a bad index or point throws with
        // nothing inserted.
        if (edge >= curve.nb_edges()) {
            throw QuarzelException(
                "[BackgroundSurfaceInserter::insert_curve_edges] The curve has no edge ",
                edge, ": it has ", curve.nb_edges(), " edges.");
        }
        const auto segment = curve.segment(edge);
        if (!is_finite(segment.vertex(0)) || !is_finite(segment.vertex(1))) {
            throw QuarzelException(
                "[BackgroundSurfaceInserter::insert_curve_edges] The curve edge ", edge,
                " has a point that is not finite.");
        }
        segments.push_back({segment.vertex(0), segment.vertex(1)});
    }
    // Edges with records must stay (split at most); the others may be
    // replaced.
    const auto& records = surface_.edge_records_;
    // One flag per current edge, indexed like edge_records_, so the records of a kept edge can
    // follow it onto its pieces.
    std::unique_ptr<bool[]> kept_edges{new bool[records.size()]};
    for (index_t e = 0; e < records.size(); ++e) {
        kept_edges[e] = !records[e].empty();
    }
    auto result = detail::insert_segments_exactly(
        *surface_.exact_points_, surface_,
        absl::MakeConstSpan(kept_edges.get(), records.size()), segments);
    // With no change, the records, attributes and search are still valid and nothing is rebuilt.
    if (!result.changed) {
        return;
    }

    // Records of the edges before the change: edge indices change with it.
    auto old_edge_records = std::move(surface_.edge_records_);
    const index_t nb_old_edges = static_cast<index_t>(old_edge_records.size());

    auto builder = SurfaceMeshBuilder<2>::create(surface_);
    for (const auto& point : result.new_points) {
        builder->create_point(point);
    }
    // Taken before creation so that new triangle t gets index nb_old_polygons + t: with 10 old
    // triangles, new triangle 2 becomes 12.
    const index_t nb_old_polygons = surface_.nb_polygons();
    if (!result.new_triangles.empty()) {
        builder->create_triangles(result.new_triangles);
    }
    auto& polygon_attributes = surface_.polygon_attribute_manager();
    for (index_t t = 0; t < result.new_triangles.size(); ++t) {
        // Each new triangle takes the attributes of the old triangle it was cut from.
        polygon_attributes.copy_element(result.new_triangle_parents[t],
                                        nb_old_polygons + t);
    }
    auto& edge_attributes = surface_.edges().edge_attribute_manager();
    for (const auto& piece : result.pieces) {
        const auto edge = surface_.edges().edge_from_vertices(piece.vertices);
        // Only edges created by this insertion (index at least nb_old_edges) take attributes, from
        // the first old edge of their piece.
        if (edge && *edge >= nb_old_edges && !piece.old_edges.empty()) {
            edge_attributes.copy_element(piece.old_edges.front(), *edge);
        }
    }
    // The flags cover the old triangles only; padding with false keeps every new one.
    result.removed_triangles.resize(surface_.nb_polygons(), false);
    builder->delete_polygons(result.removed_triangles);
    builder->compute_polygon_adjacencies();

    // Records are rebuilt from scratch, because the old ones were moved out and edge indices have
    // changed.
    surface_.edge_records_.clear();
    surface_.incident_edge_records_.clear();
    surface_.resize_macro_info(surface_.nb_vertices(), surface_.edges().nb_edges());
    for (const auto& piece : result.pieces) {
        // A piece joining two vertices of the result may still lie outside
        // a non-convex domain; it is then no surface edge.
        const auto edge = surface_.edges().edge_from_vertices(piece.vertices);
        if (!edge) {
            continue;
        }
        const auto& ends = surface_.edges().edge_vertices(*edge);
        // A piece takes every record of each old edge it came from, then one per curve edge it
        // covers, so an edge overlapping an earlier curve carries both.
        for (const index_t old_edge : piece.old_edges) {
            for (const auto& record : old_edge_records[old_edge]) {
                surface_.add_edge_record(*edge, ends, record);
            }
        }
        for (const index_t segment : piece.segments) {
            surface_.add_edge_record(*edge, ends, MeshEdge{curve.id(), edges[segment]});
        }
    }
    // segment_ends[s] holds the result vertices at both ends of segment s, or NO_ID where an end
    // has none; each found end records the matching vertex of curve edge edges[s].
    for (index_t s = 0; s < result.segment_ends.size(); ++s) {
        for (local_index_t end = 0; end < 2; ++end) {
            const index_t vertex = result.segment_ends[s][end];
            if (vertex != NO_ID) {
                surface_.add_vertex_record(
                    vertex, MeshVertex{curve.id(), curve.edge_vertex({edges[s], end})});
            }
        }
    }
    // New points make the nearest-vertex search stale, so it is invalidated only then.
    if (!result.new_points.empty()) {
        surface_.invalidate_vertex_search();
    }
}

}  // namespace lithra
