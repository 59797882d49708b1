/*
 * Splits a 2D regular grid along discontinuity curves so that a field can jump across them. Each
 * cut cell is split into pieces, called duplicates, and each duplicate carries its own value node
 * at each cell corner. Per cut cell, Impl keeps a small triangulated background surface of the
 * cell into which the curve edges are inserted. Triangles linked without crossing a recorded edge
 * form a group, and each group is one duplicate. The steps run as add_discontinuity for each
 * curve, then inactivate_grid_outside_domain, then compute_grid_nodes_indexation.
 * add_discontinuity settles which piece holds each corner on a curve. The domain step flood-fills
 * inactive cells from the border and drops pieces that lost their nodes. The indexation numbers
 * extra nodes after the grid's own, and only skips pieces already marked inactive. Cut cells are
 * visited by increasing linear index wherever order matters, so holders and extra node numbers do
 * not depend on hash-map order.
 */
#include "implicitation/cut_grid/cut_surface_grid.h"

#include <algorithm>
#include <queue>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "platform/background/background_surface.h"
#include "platform/background/background_surface_builder.h"
#include "platform/background/background_surface_inserter.h"
#include "platform/geometry/distance.h"
#include "platform/geometry/point_position.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/rasterize.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace detail {
namespace {

using Cell = CellIndices<2>;
using Vertex = VertexIndices<2>;

// INVALID_INDEX means no node yet or no holder; PENDING_NODE marks a corner on a curve whose node
// resolve_pending_nodes has still to settle.
constexpr index_t INVALID_INDEX = CutSurfaceGrid::INVALID_INDEX;
constexpr index_t PENDING_NODE = CutSurfaceGrid::PENDING_NODE;

// CELL_SIDE_CORNERS[s]: the two corners of side s. Side 0 is the low side
// along axis 1, side 1 the low side along axis 0, side 2 the high side along
// axis 1, side 3 the high side along axis 0.
constexpr local_index_t CELL_SIDE_CORNERS[4][2] = {{0, 1}, {0, 2}, {2, 3}, {1, 3}};
// CORNER_SIDES[q]: the two sides of corner q.
constexpr local_index_t CORNER_SIDES[4][2] = {{0, 1}, {0, 3}, {1, 2}, {2, 3}};

// Assumes the corner lies on the side; for example other_end(3, 1) gives 3 and other_end(0, 1)
// gives 0.
local_index_t other_end(local_index_t side, local_index_t corner) {
    return CELL_SIDE_CORNERS[side][0] == corner ? CELL_SIDE_CORNERS[side][1]
                                                : CELL_SIDE_CORNERS[side][0];
}

// by_cell_index orders cells by linear cell index (axis 0 fastest): the one
// order used wherever the visiting order of cut cells matters.
bool by_cell_index(const Cell& a, const Cell& b) {
    // Axis 1 is compared first, so (1, 0) comes before (0, 1).
    return std::make_pair(a[1], a[0]) < std::make_pair(b[1], b[0]);
}

// One piece of a cut cell: nodes[q] is its value node at corner q, INVALID_INDEX or PENDING_NODE.
// Pieces set inactive are left out of indexation and queries.
struct CellDuplicate {
    bool active{true};
    std::array<index_t, 4> nodes{INVALID_INDEX, INVALID_INDEX, INVALID_INDEX,
                                 INVALID_INDEX};
};

// The corner goes in the high byte and the side in the low byte; for example corner 2 with side 1
// gives 0x0201. Both values stay below 4, so the keys never collide.
std::uint16_t corner_side_key(local_index_t corner, local_index_t side) {
    return static_cast<std::uint16_t>(corner << 8 | side);
}

struct CutCell {
    std::unique_ptr<BackgroundSurface> surface;
    uuid corners_id;
    uuid sides_id;
    std::shared_ptr<VariableAttribute<index_t>> components;
    std::vector<CellDuplicate> duplicates;
    // vertex_duplicates[q]: the duplicate holding corner q, which takes the grid vertex's own
    // node, or INVALID_INDEX while that corner is pending.
    std::array<index_t, 4> vertex_duplicates{0, 0, 0, 0};
    // Keyed by (corner, side): the first duplicate found with a triangle edge from the corner that
    // lies only on that cell side.
    absl::flat_hash_map<std::uint16_t, index_t> corner_side_duplicates;
    // The curve segments inserted into the cell, to tell the corners a curve
    // passes through even where no piece of it lies inside the cell.
    std::vector<Segment<2>> curve_segments;
    // The corners lying on a curve, and the number of duplicates that are
    // groups of triangles (those above are extra duplicates holding a corner).
    std::array<bool, 4> corners_on_curve{false, false, false, false};
    index_t nb_groups{0};

    index_t component(index_t triangle) const { return components->value(triangle); }
    // fetch_components re-reads the triangles' group attribute: inserting
    // edges rebuilds the surface's triangles and their attributes.
    void fetch_components() {
        // Created with default 0 when missing, so a freshly built surface reads every triangle as
        // group 0 until update_cell_duplicates numbers them.
        components = surface->polygon_attribute_manager()
                         .find_or_create_attribute<VariableAttribute, index_t>(
                             "connected_component", 0u, {true, false});
    }
};

}  // namespace

class CutSurfaceGrid::Impl {
public:
    explicit Impl(CutSurfaceGrid& grid) : grid_(&grid) {}

    // Needed after a move: the Impl travels with the moved unique_ptr and would otherwise still
    // point at the moved-from grid.
    void rebind(CutSurfaceGrid& grid) { grid_ = &grid; }

    CutSurfaceGrid& grid() const { return *grid_; }

    const CutCell* find(const Cell& cell) const {
        const auto found = cut_cells_.find(cell);
        // Null for uncut cells; the public queries then treat the cell as a single duplicate 0.
        return found == cut_cells_.end() ? nullptr : found->second.get();
    }
    CutCell& at(const Cell& cell) {
        const auto found = cut_cells_.find(cell);
        if (found == cut_cells_.end()) {
            throw std::out_of_range("cell is not a cut cell");
        }
        return *found->second;
    }

    // ordered_cut_cells: the cut cells by increasing linear cell index.
    std::vector<Cell> ordered_cut_cells() const {
        std::vector<Cell> cells;
        cells.reserve(cut_cells_.size());
        for (const auto& entry : cut_cells_)
            cells.push_back(entry.first);
        std::sort(cells.begin(), cells.end(), by_cell_index);
        return cells;
    }

    absl::optional<Cell> neighbour(const Cell& cell, local_index_t side) const {
        // Sides 0 and 2 run along axis 1, and sides 0 and 1 are low sides, so they look back; for
        // example side 3 gives the next cell along axis 0.
        const local_index_t axis = (side == 0 || side == 2) ? 1 : 0;
        return side < 2 ? grid().previous_cell(cell, axis) : grid().next_cell(cell, axis);
    }

    // add_discontinuity settles every grid vertex on a curve at a corner of a
    // cell it touched anew, in all the cells around that vertex together:
    // a re-split cell renumbers its pieces and a new curve may pass through
    // a vertex settled before, so what earlier calls settled there no longer
    // holds. Settling the vertex from scratch keeps its own node on one side
    // of the curves only.
    void add_discontinuity(const EdgedCurve<2>& curve) {
        // Conservative rasterization lists every cell a segment touches, so a segment lying on a
        // cell border is given to the cells on both sides.
        absl::flat_hash_map<Cell, std::vector<index_t>> edges_by_cell;
        for (index_t e = 0; e < curve.nb_edges(); ++e) {
            for (const auto& cell :
                 conservative_rasterize_segment<2>(grid(), curve.segment(e))) {
                edges_by_cell[cell].push_back(e);
            }
        }
        std::vector<Vertex> to_settle;
        std::vector<Cell> touched;
        for (const auto& entry : edges_by_cell)
            touched.push_back(entry.first);
        // Sorted because the map's iteration order is arbitrary, and this order fixes which
        // records are created and updated first.
        std::sort(touched.begin(), touched.end(), by_cell_index);
        for (const auto& cell : touched) {
            // Inactive cells get no record, and the curve edges falling there are ignored.
            if (!grid().is_cell_active(cell))
                continue;
            auto& record = cut_cells_[cell];
            // An existing record is reused, so a second curve through the cell is inserted into
            // the same surface and splits the current pieces further.
            if (!record)
                record = make_cut_cell(cell);
            for (const index_t e : edges_by_cell.at(cell))
                record->curve_segments.push_back(curve.segment(e));
            BackgroundSurfaceInserter(*record->surface)
                .insert_curve_edges(curve, edges_by_cell.at(cell));
            // Renumbers the groups and recomputes the corner state after the insertion.
            update_cell_duplicates(*record);
            for (local_index_t q = 0; q < 4; ++q) {
                if (record->corners_on_curve[q])
                    to_settle.push_back(grid().cell_vertex_indices(cell, q));
            }
        }
        // A vertex can be reached from up to four touched cells, hence the sort and unique.
        std::sort(to_settle.begin(), to_settle.end(), by_cell_index);
        to_settle.erase(std::unique(to_settle.begin(), to_settle.end()), to_settle.end());
        for (const auto& vertex : to_settle) {
            // Every cut cell around the vertex where that corner lies on a curve is reopened,
            // including cells that earlier curves settled, before any node is resolved again.
            for (const auto& around : grid().cells_around(vertex)) {
                const auto found = cut_cells_.find(around);
                const local_index_t r = grid().cell_local_vertex(around, vertex);
                if (found != cut_cells_.end() && found->second->corners_on_curve.at(r))
                    reopen_corner(*found->second, r);
            }
        }
        // Resolves all pending corners, those from this curve and those reopened above.
        resolve_pending_nodes();
    }

    // reopen_corner makes a corner on a curve pending again in every piece
    // around it, with fresh corner-side entries and no holder.
    static void reopen_corner(CutCell& record, local_index_t q) {
        // Both corner-side entries and every piece's node at q are cleared first, so
        // mark_corner_on_discontinuity rebuilds them from the current triangles.
        for (const local_index_t s : CORNER_SIDES[q])
            record.corner_side_duplicates.erase(corner_side_key(q, s));
        for (auto& duplicate : record.duplicates)
            duplicate.nodes.at(q) = INVALID_INDEX;
        mark_corner_on_discontinuity(record, corner_vertex(record, q), q);
    }

    // corner_vertex: the surface vertex at corner q of the cell.
    static index_t corner_vertex(const CutCell& record, local_index_t q) {
        const auto& surface = *record.surface;
        for (index_t v = 0; v < surface.nb_vertices(); ++v) {
            for (const auto& r : surface.component_vertices(v)) {
                if (r.mesh_id == record.corners_id && r.vertex == q)
                    return v;
            }
        }
        // Only reached if the corner tags set in make_cut_cell were lost.
        throw std::out_of_range("cell corner has no surface vertex");
    }

    // continues_across: whether the pieces sharing duplicate d's node at
    // corner q extend into the cell across side s. At a corner on a curve,
    // a piece touching the corner goes across exactly the sides it touches
    // there (corner-side entries): a curve may cross that side between the
    // corner and its other end. Otherwise, the piece holding the side's
    // other end stands for the side.
    static bool continues_across(const CutCell& record, index_t d, local_index_t q,
                                 local_index_t s) {
        if (record.corners_on_curve[q] && touches_corner(record, d, q)) {
            const auto found = record.corner_side_duplicates.find(corner_side_key(q, s));
            return found != record.corner_side_duplicates.end() && found->second == d;
        }
        return record.vertex_duplicates.at(other_end(s, q)) == d;
    }

    // True when any triangle of group d has the corner as a vertex.
    static bool touches_corner(const CutCell& record, index_t d, local_index_t q) {
        const auto& surface = *record.surface;
        for (const auto& around : surface.polygons_around_vertex(corner_vertex(record, q))) {
            if (record.component(around.polygon_id) == d)
                return true;
        }
        return false;
    }

    // piece_along_side: the duplicate of the cell next to corner q along
    // side s.
    static index_t piece_along_side(const CutCell& record, local_index_t q,
                                    local_index_t s) {
        // With no corner-side entry, or at a corner off the curves, the holder of the side's other
        // end stands for the piece.
        if (record.corners_on_curve[q]) {
            const auto found = record.corner_side_duplicates.find(corner_side_key(q, s));
            if (found != record.corner_side_duplicates.end())
                return found->second;
        }
        return record.vertex_duplicates.at(other_end(s, q));
    }

    std::unique_ptr<CutCell> make_cut_cell(const Cell& cell) const {
        auto record = std::make_unique<CutCell>();
        {
            // One-cell grid at this cell's origin with the cell's lengths, triangulated to seed
            // the cell's background surface.
            const LightRegularGrid<2> one_cell{
                grid().grid_point(cell),
                {1, 1},
                {grid().cell_length_in_direction(0), grid().cell_length_in_direction(1)}};
            auto triangles = convert_grid_into_triangulated_surface(one_cell);
            // The corners take the grid's own vertex points: corner + length
            // may round to another double than the next grid line, and a
            // curve through a grid vertex must fall on the same side of it
            // in every cell around it.
            auto builder = TriangulatedSurfaceBuilder<2>::create(*triangles);
            for (local_index_t q = 0; q < 4; ++q) {
                builder->set_point(
                    q, grid().grid_point(grid().cell_vertex_indices(cell, q)));
            }
            record->surface = std::make_unique<BackgroundSurface>(std::move(*triangles));
        }
        record->fetch_components();
        BackgroundSurfaceBuilder builder(*record->surface);
        for (local_index_t q = 0; q < 4; ++q) {
            // Surface vertices 0 to 3 are the corners set above, tagged as corners 0 to 3;
            // corner_vertex and the other lookups search these tags rather than assume index q.
            builder.add_macro_vertex_info(record->corners_id, q, q);
        }
        for (local_index_t s = 0; s < 4; ++s) {
            const index_t edge = record->surface->edges()
                                     .edge_from_vertices({CELL_SIDE_CORNERS[s][0],
                                                          CELL_SIDE_CORNERS[s][1]})
                                     .value();
            const index_t edges[] = {edge};
            // Each side's edge is tagged with its side number; mark_corner_on_discontinuity reads
            // that number back as the side of a corner-side entry.
            builder.add_macro_edge_info(record->sides_id, s, edges);
        }
        return record;
    }

    void update_cell_duplicates(CutCell& record) {
        record.fetch_components();
        const auto& surface = *record.surface;
        // Connected groups of triangles, linked through edges without records.
        const index_t nb_triangles = surface.nb_polygons();
        // Breadth-first fill from each unvisited triangle; a group's id is the number of groups
        // found before it, in order of their lowest triangle.
        absl::InlinedVector<bool, 256> visited(nb_triangles, false);
        index_t nb_groups = 0;
        for (index_t t = 0; t < nb_triangles; ++t) {
            if (visited[t])
                continue;
            std::queue<index_t> queue;
            queue.push(t);
            while (!queue.empty()) {
                const index_t p = queue.front();
                queue.pop();
                if (visited[p])
                    continue;
                visited[p] = true;
                record.components->set_value(p, nb_groups);
                for (local_index_t e = 0; e < 3; ++e) {
                    const auto adjacent = surface.polygon_adjacent({p, e});
                    if (!adjacent)
                        continue;
                    const auto ends = surface.polygon_edge_vertices({p, e});
                    const index_t edge = surface.edges().edge_from_vertices(ends).value();
                    // Only edges with no record link triangles; curve edges carry records and so
                    // separate groups.
                    if (surface.component_edges(edge).empty())
                        queue.push(*adjacent);
                }
            }
            ++nb_groups;
        }
        // Resizing keeps the first entries with whatever nodes they held and drops extra
        // duplicates beyond the new count; add_discontinuity then reopens the corners on curves.
        record.duplicates.resize(nb_groups);
        record.nb_groups = nb_groups;

        // Corner holders.
        for (index_t v = 0; v < surface.nb_vertices(); ++v) {
            const auto& vertex_records = surface.component_vertices(v);
            const auto corner = std::find_if(
                vertex_records.begin(), vertex_records.end(),
                [&](const MeshVertex& r) { return r.mesh_id == record.corners_id; });
            if (corner == vertex_records.end())
                continue;
            const auto q = static_cast<local_index_t>(corner->vertex);
            // A corner is on a curve when a curve piece ends there, and also
            // when the curve only touches the cell at that corner: the cells
            // on either side of the curve must not share the corner's node.
            const auto& incident = surface.incident_component_edges(v);
            // A corner is on a curve when a non-side edge record meets it, or when any inserted
            // curve segment touches or passes through its point.
            const bool on_curve =
                std::any_of(
                    incident.begin(), incident.end(),
                    [&](const MeshEdge& r) { return r.mesh_id != record.sides_id; }) ||
                std::any_of(record.curve_segments.begin(), record.curve_segments.end(),
                            [&](const Segment<2>& segment) {
                                return point_segment_position(surface.point(v),
                                                              segment) !=
                                       Position::outside;
                            });
            record.corners_on_curve.at(q) = on_curve;
            if (on_curve) {
                mark_corner_on_discontinuity(record, v, q);
            } else {
                // With no curve edge at the vertex, the triangles around it are linked through
                // unrecorded edges, so any one of them gives the holding group.
                record.vertex_duplicates.at(q) =
                    record.component(surface.polygon_around_vertex(v).value().polygon_id);
            }
        }
    }

    static void mark_corner_on_discontinuity(CutCell& record, index_t v,
                                             local_index_t q) {
        const auto& surface = *record.surface;
        // Every group with a triangle at the corner becomes pending. An edge from the corner
        // carrying only side records lies on a cell side, so it yields a corner-side entry;
        // try_emplace keeps the first group found for each side.
        for (const auto& around : surface.polygons_around_vertex(v)) {
            const index_t d = record.component(around.polygon_id);
            record.duplicates.at(d).nodes.at(q) = PENDING_NODE;
            for (const index_t w : surface.polygon_vertices(around.polygon_id)) {
                if (w == v)
                    continue;
                const index_t edge = surface.edges().edge_from_vertices({v, w}).value();
                const auto& edge_records = surface.component_edges(edge);
                const bool side_only =
                    !edge_records.empty() &&
                    std::all_of(
                        edge_records.begin(), edge_records.end(),
                        [&](const MeshEdge& r) { return r.mesh_id == record.sides_id; });
                if (!side_only)
                    continue;
                for (const auto& side : edge_records) {
                    record.corner_side_duplicates.try_emplace(
                        corner_side_key(q, static_cast<local_index_t>(side.edge)), d);
                }
            }
        }
        // No holder until resolve_discontinuity_node picks one.
        record.vertex_duplicates.at(q) = INVALID_INDEX;
    }

    // Vertices on curves.

    void resolve_pending_nodes() {
        // Resolving one node can clear or set nodes in other cells, so pieces found no longer
        // pending later in this loop are skipped.
        for (const auto& cell : ordered_cut_cells()) {
            auto& record = at(cell);
            const auto nb_duplicates =
                static_cast<local_index_t>(record.duplicates.size());
            for (local_index_t d = 0; d < nb_duplicates; ++d) {
                for (local_index_t q = 0; q < 4; ++q) {
                    if (record.duplicates.at(d).nodes[q] == PENDING_NODE) {
                        resolve_discontinuity_node(cell, d, q);
                    }
                }
            }
        }
    }

    using SideQueue = std::queue<std::tuple<Cell, local_index_t, local_index_t>>;

    // The first pending piece found, by lowest cell index and then lowest d, takes the grid
    // vertex's own node. Pieces reached from it across cell sides without crossing a curve share
    // that node. Each cell around the vertex left without a holder then gets an extra duplicate
    // holding the corner.
    void resolve_discontinuity_node(const Cell& cell, index_t d, local_index_t q) {
        const Vertex vertex = grid().cell_vertex_indices(cell, q);
        const index_t node = grid().value_node_from_grid_vertex_indices(vertex).value();
        auto& record = at(cell);
        hold_corner(record, d, q, node);
        SideQueue queue;
        // Only the sides along which piece d touches the corner can carry its node into a
        // neighbour.
        for (const local_index_t s : CORNER_SIDES[q]) {
            const auto found = record.corner_side_duplicates.find(corner_side_key(q, s));
            if (found != record.corner_side_duplicates.end() && found->second == d) {
                queue.emplace(cell, s, q);
            }
        }
        while (!queue.empty()) {
            process_adjacent_cell_discontinuity_node(queue, vertex, node);
        }
        for (const auto& around : grid().cells_around(vertex)) {
            auto& around_record = at(around);
            const local_index_t r = grid().cell_local_vertex(around, vertex);
            if (around_record.vertex_duplicates.at(r) == INVALID_INDEX) {
                add_corner_duplicate(around_record, r);
            }
        }
    }

    // hold_corner makes duplicate d hold corner q with the grid vertex's node.
    static void hold_corner(CutCell& record, index_t d, local_index_t q, index_t node) {
        // Every other piece's node at q is reset to INVALID_INDEX, including pending marks, so
        // only d holds the corner; the others are numbered later by compute_grid_nodes_indexation.
        record.vertex_duplicates.at(q) = d;
        for (auto& duplicate : record.duplicates)
            duplicate.nodes.at(q) = INVALID_INDEX;
        record.duplicates.at(d).nodes.at(q) = node;
    }

    void process_adjacent_cell_discontinuity_node(SideQueue& queue, const Vertex& vertex,
                                                  index_t node) {
        const auto [cell, side, corner] = queue.front();
        queue.pop();
        const auto next = neighbour(cell, side);
        if (!next)
            return;
        // The neighbour meets this cell on the opposite side; for example side 3 faces side 1 and
        // side 0 faces side 2.
        const local_index_t facing = (side + 2) % 4;
        const local_index_t r = grid().cell_local_vertex(*next, vertex);
        const auto found_record = cut_cells_.find(*next);
        if (found_record == cut_cells_.end()) {
            throw QuarzelException(
                "[CutSurfaceGrid::Impl::process_adjacent_cell_discontinuity_node] Should "
                "have "
                "found a duplicated version of the adjacent cell.");
        }
        auto& record = *found_record->second;
        const auto found = record.corner_side_duplicates.find(corner_side_key(r, facing));
        // No piece of the neighbour touches the vertex along the facing side, as when a curve runs
        // along the shared side, so the node stops here.
        if (found == record.corner_side_duplicates.end())
            return;
        const index_t l = found->second;
        auto& slot = record.duplicates.at(l).nodes.at(r);
        // A piece already resolved or reset takes the node but does not become holder and does not
        // spread it further.
        if (slot != PENDING_NODE) {
            slot = node;
            return;
        }
        // A pending piece becomes the holder with the same node and passes it on across its other
        // side at that corner.
        hold_corner(record, l, r, node);
        for (const local_index_t s2 : CORNER_SIDES[r]) {
            if (s2 == facing)
                continue;
            const auto spread =
                record.corner_side_duplicates.find(corner_side_key(r, s2));
            if (spread != record.corner_side_duplicates.end() && spread->second == l) {
                queue.emplace(*next, s2, r);
            }
        }
    }

    // add_corner_duplicate reuses an extra duplicate that holds no corner any
    // more (left by an earlier settling of the vertex) before adding one.
    static void add_corner_duplicate(CutCell& record, local_index_t q) {
        const auto& holders = record.vertex_duplicates;
        index_t extra = record.nb_groups;
        // Only extra duplicates, from nb_groups on, are candidates, and those still holding some
        // corner are skipped.
        while (extra < record.duplicates.size() &&
               std::find(holders.begin(), holders.end(), extra) != holders.end()) {
            ++extra;
        }
        if (extra == record.duplicates.size())
            record.duplicates.emplace_back();
        else
            record.duplicates[extra] = CellDuplicate{};
        record.vertex_duplicates.at(q) = extra;
        // The corner-side entries stay: they tell the node indexation which
        // pieces touch the corner along which side. Settling this vertex again
        // (reopen_corner) recomputes them.
        for (auto& duplicate : record.duplicates)
            duplicate.nodes.at(q) = INVALID_INDEX;
    }

    // Domain.

    void inactivate_grid_outside_domain() {
        inactivate_cells_outside_curves();
        deactivate_outside_duplicates();
    }

    void inactivate_cells_outside_curves() {
        std::queue<Cell> queue;
        // Every border cell seeds the fill.
        for (index_t c = 0; c < grid().nb_cells(); ++c) {
            const auto cell = grid().cell_indices(c);
            if (grid().is_cell_on_border(cell))
                queue.push(cell);
        }
        std::vector<Cell> outside;
        std::vector<bool> listed(grid().nb_cells(), false);
        while (!queue.empty()) {
            const Cell cell = queue.front();
            queue.pop();
            const index_t index = grid().cell_index(cell);
            // The fill stops at cut cells; a cell can be queued several times, so the listed check
            // runs when a cell is popped.
            if (cut_cells_.contains(cell) || listed[index])
                continue;
            for (local_index_t axis = 0; axis < 2; ++axis) {
                if (const auto previous = grid().previous_cell(cell, axis))
                    queue.push(*previous);
                if (const auto next = grid().next_cell(cell, axis))
                    queue.push(*next);
            }
            listed[index] = true;
            outside.push_back(cell);
        }
        // Every uncut cell reachable from the border without crossing a cut cell goes inactive;
        // where the curves leave a gap, the fill passes through it.
        grid().set_inactive_cells(outside);
    }

    void deactivate_outside_duplicates() {
        std::vector<Vertex> seeds;
        for (const auto& cell : ordered_cut_cells()) {
            auto& record = at(cell);
            std::array<bool, 4> has_node;
            for (local_index_t q = 0; q < 4; ++q) {
                // A corner whose grid vertex has no computation node after the inactivation loses
                // its holder.
                has_node[q] = grid()
                                  .computation_node_from_grid_vertex_indices(
                                      grid().cell_vertex_indices(cell, q))
                                  .has_value();
                if (!has_node[q]) {
                    record.duplicates.at(record.vertex_duplicates[q]).active = false;
                }
            }
            // Pieces that hold no corner are deactivated, so only pieces holding at least one
            // corner stay active.
            for (index_t d = 0; d < record.duplicates.size(); ++d) {
                const auto& holders = record.vertex_duplicates;
                if (std::find(holders.begin(), holders.end(), d) == holders.end()) {
                    record.duplicates[d].active = false;
                }
            }
            // A vertex that still has a computation node but whose holder here is inactive seeds
            // the spread of the deactivation.
            for (local_index_t q = 0; q < 4; ++q) {
                if (has_node[q] &&
                    !record.duplicates.at(record.vertex_duplicates[q]).active) {
                    seeds.push_back(grid().cell_vertex_indices(cell, q));
                }
            }
        }

        // Breadth-first over vertices: deactivating a vertex's holder in a cell reaches the other
        // corners that piece holds, and those vertices are expanded in turn.
        absl::flat_hash_set<Vertex> removal;
        absl::flat_hash_set<Vertex> expanded;
        std::queue<Vertex> queue;
        for (const auto& seed : seeds)
            queue.push(seed);
        std::vector<Vertex> removal_order;
        while (!queue.empty()) {
            const Vertex vertex = queue.front();
            queue.pop();
            if (!expanded.insert(vertex).second)
                continue;
            if (removal.insert(vertex).second)
                removal_order.push_back(vertex);
            for (const auto& reached : deactivate_duplicates_around_vertex(vertex)) {
                if (removal.insert(reached).second) {
                    removal_order.push_back(reached);
                    queue.push(reached);
                }
            }
        }
        // Cut cells with no active piece left are dropped and set inactive before the nodes of the
        // reached vertices are removed, in the order they were reached.
        remove_inactive_cut_cells();
        for (const auto& vertex : removal_order)
            grid().remove_computation_node(vertex);
    }

    std::vector<Vertex> deactivate_duplicates_around_vertex(const Vertex& vertex) {
        std::vector<Vertex> reached;
        for (const auto& cell : grid().cells_around(vertex)) {
            const auto found = cut_cells_.find(cell);
            if (found == cut_cells_.end())
                continue;
            auto& record = *found->second;
            const local_index_t r = grid().cell_local_vertex(cell, vertex);
            // The piece holding this vertex in the cell, already handled if inactive.
            const index_t f = record.vertex_duplicates.at(r);
            auto& duplicate = record.duplicates.at(f);
            if (!duplicate.active)
                continue;
            duplicate.active = false;
            for (local_index_t i = 0; i < 4; ++i) {
                // The other corners held by the same piece are reached through it.
                if (i != r && record.vertex_duplicates[i] == f) {
                    reached.push_back(grid().cell_vertex_indices(cell, i));
                }
            }
        }
        return reached;
    }

    void remove_inactive_cut_cells() {
        std::vector<Cell> dropped;
        for (const auto& cell : ordered_cut_cells()) {
            const auto& duplicates = at(cell).duplicates;
            const auto nb_duplicates = static_cast<local_index_t>(duplicates.size());
            bool any_active = false;
            for (local_index_t d = 0; d < nb_duplicates; ++d) {
                any_active = any_active || duplicates[d].active;
            }
            if (!any_active) {
                dropped.push_back(cell);
                cut_cells_.erase(cell);
            }
        }
        grid().set_inactive_cells(dropped);
    }

    // Node indexation.

    void compute_grid_nodes_indexation() {
        // Extra nodes are numbered from the grid's value node count up, in cut-cell order.
        const index_t first_additional = grid().nb_value_nodes();
        index_t next = first_additional;
        for (const auto& cell : ordered_cut_cells()) {
            auto& record = at(cell);
            const auto nb_duplicates =
                static_cast<local_index_t>(record.duplicates.size());
            for (local_index_t d = 0; d < nb_duplicates; ++d) {
                if (!record.duplicates[d].active)
                    continue;
                for (local_index_t q = 0; q < 4; ++q) {
                    if (record.duplicates[d].nodes[q] != INVALID_INDEX)
                        continue;
                    // The holder takes the grid vertex's own node.
                    if (record.vertex_duplicates.at(q) == d) {
                        record.duplicates[d].nodes[q] =
                            grid()
                                .value_node_from_grid_vertex_indices(
                                    grid().cell_vertex_indices(cell, q))
                                .value();
                    } else if (assign_corner_node_group(cell, d, q, next)) {
                        ++next;
                    }
                }
            }
        }
        grid().set_nb_additional_value_nodes(next - first_additional);
    }

    using Group = std::vector<std::pair<Cell, std::pair<index_t, local_index_t>>>;

    bool assign_corner_node_group(const Cell& cell, index_t d, local_index_t q,
                                  index_t node) {
        // Members are (cell, (duplicate, corner)); in_group admits each cell around the vertex at
        // most once, so a group has at most four members.
        Group group{{cell, {d, q}}};
        absl::flat_hash_set<Cell> in_group{cell};
        const Vertex vertex = grid().cell_vertex_indices(cell, q);
        auto& record = at(cell);
        SideQueue queue;
        for (const local_index_t s : CORNER_SIDES[q]) {
            if (continues_across(record, d, q, s))
                queue.emplace(cell, s, q);
        }
        bool reached_holder = false;
        while (!queue.empty()) {
            // A false return means the walk reached the holder of the vertex in some cell.
            if (!process_adjacent_cell_corner_node(group, in_group, queue, vertex)) {
                reached_holder = true;
            }
        }
        for (const auto& [member, slot] : group) {
            auto& duplicate = at(member).duplicates.at(slot.first);
            // The whole group shares one node: the grid vertex's own node when it is connected to
            // a holder, otherwise the new node.
            duplicate.nodes.at(slot.second) =
                reached_holder ? grid()
                                     .value_node_from_grid_vertex_indices(
                                         grid().cell_vertex_indices(member, slot.second))
                                     .value()
                               : node;
        }
        return !reached_holder;
    }

    bool process_adjacent_cell_corner_node(Group& group,
                                           absl::flat_hash_set<Cell>& in_group,
                                           SideQueue& queue, const Vertex& vertex) {
        const auto [cell, side, corner] = queue.front();
        queue.pop();
        const auto next = neighbour(cell, side);
        // Grid border: this branch ends.
        if (!next)
            return true;
        const local_index_t facing = (side + 2) % 4;
        const local_index_t r = grid().cell_local_vertex(*next, vertex);
        // Two branches around the vertex can meet; a cell is not taken twice.
        if (in_group.contains(*next))
            return true;
        auto& record = at(*next);
        const index_t dn = piece_along_side(record, r, facing);
        group.push_back({*next, {dn, r}});
        in_group.insert(*next);
        // The holder was reached: the group will take the grid vertex's node.
        if (record.vertex_duplicates.at(r) == dn)
            return false;
        for (const local_index_t s2 : CORNER_SIDES[r]) {
            if (s2 != facing && continues_across(record, dn, r, s2))
                queue.emplace(*next, s2, r);
        }
        return true;
    }

    // Queries.

    absl::InlinedVector<index_t, 1> find_point_duplicates(const CutCell& record,
                                                          const Point<2>& point) const {
        const auto& surface = *record.surface;
        absl::InlinedVector<index_t, 1> result;
        absl::flat_hash_set<index_t> visited;
        using Entry = std::pair<double, index_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
        // Best-first walk from a triangle at the nearest surface vertex, expanding neighbours by
        // the distance from the point to their shared edge; there is no pruning, so every
        // reachable triangle can be tested.
        const index_t nearest = surface.vertex_search().closest_neighbor(point);
        heap.emplace(point_point_distance(point, surface.point(nearest)),
                     surface.polygon_around_vertex(nearest).value().polygon_id);
        while (!heap.empty()) {
            const index_t t = heap.top().second;
            heap.pop();
            const Position position = point_triangle_position(point, surface.triangle(t));
            // A point strictly inside a triangle of an active piece gives that piece alone; on an
            // edge or vertex, each distinct active piece met is collected.
            if (position != Position::outside) {
                const index_t d = record.component(t);
                if (record.duplicates.at(d).active) {
                    if (position == Position::inside)
                        return {d};
                    if (std::find(result.begin(), result.end(), d) == result.end()) {
                        result.push_back(d);
                    }
                }
            }
            for (local_index_t e = 0; e < 3; ++e) {
                const auto adjacent = surface.polygon_adjacent({t, e});
                if (!adjacent || !visited.insert(*adjacent).second)
                    continue;
                const auto ends = surface.polygon_edge_vertices({t, e});
                const Segment<2> side{surface.point(ends[0]), surface.point(ends[1])};
                heap.emplace(std::get<0>(point_segment_distance(point, side)), *adjacent);
            }
        }
        // Empty when the point lies in no active piece.
        return result;
    }

    absl::flat_hash_map<Cell, std::unique_ptr<CutCell>> cut_cells_;

private:
    CutSurfaceGrid* grid_;
};

CutSurfaceGrid::CutSurfaceGrid(const Point<2>& origin,
                               const std::array<index_t, 2>& cells_number,
                               const std::array<double, 2>& cells_length)
    : CutGrid<2>(origin, cells_number, cells_length),
      impl_(std::make_unique<Impl>(*this)) {}

CutSurfaceGrid::CutSurfaceGrid(ComputationGrid<2>&& grid)
    : CutGrid<2>(std::move(grid)), impl_(std::make_unique<Impl>(*this)) {}

CutSurfaceGrid::CutSurfaceGrid(CutSurfaceGrid&& other)
    : CutGrid<2>(std::move(other)), impl_(std::move(other.impl_)) {
    // Points the moved Impl back at this object.
    impl_->rebind(*this);
}

CutSurfaceGrid::~CutSurfaceGrid() = default;

void CutSurfaceGrid::add_discontinuity(const EdgedCurve<2>& curve) {
    impl_->add_discontinuity(curve);
}

void CutSurfaceGrid::inactivate_grid_outside_domain() {
    impl_->inactivate_grid_outside_domain();
    // Runs after the Impl step has removed the computation nodes of the outside vertices.
    remove_all_value_nodes_but_computation_nodes();
}

void CutSurfaceGrid::compute_grid_nodes_indexation() {
    impl_->compute_grid_nodes_indexation();
}

index_t CutSurfaceGrid::nb_cell_duplicates(const CellIndices& cell) const {
    const auto* record = impl_->find(cell);
    // An uncut cell counts as one duplicate.
    return record ? static_cast<index_t>(record->duplicates.size()) : 1;
}

bool CutSurfaceGrid::is_cell_duplicate_active(const CellIndices& cell,
                                              index_t duplicate) const {
    const auto* record = impl_->find(cell);
    // An uncut cell reports its duplicate as active, whatever the cell's own activity.
    return record ? record->duplicates.at(duplicate).active : true;
}

absl::optional<index_t> CutSurfaceGrid::value_node_in_cut_grid(const CellIndices& cell,
                                                               local_index_t local_vertex,
                                                               index_t duplicate) const {
    const auto* record = impl_->find(cell);
    // Uncut cell: the grid vertex's own node, whatever duplicate was asked for.
    if (!record) {
        return value_node_from_grid_vertex_indices(
            cell_vertex_indices(cell, local_vertex));
    }
    const auto& found = record->duplicates.at(duplicate % 256);
    if (!found.active)
        return absl::nullopt;
    return found.nodes.at(local_vertex);
}

absl::InlinedVector<index_t, 1> CutSurfaceGrid::cell_duplicate_index(
    const CellIndices& cell, const Point<2>& point) const {
    // Inactive cells hold no duplicate.
    if (!is_cell_active(cell))
        return {};
    const auto* record = impl_->find(cell);
    // An active uncut cell has only duplicate 0.
    if (!record)
        return {0};
    return impl_->find_point_duplicates(*record, point);
}

index_t CutSurfaceGrid::cell_duplicate_index(const CellIndices& cell,
                                             local_index_t local_vertex) const {
    const auto* record = impl_->find(cell);
    // Uncut cells answer 0; a cut cell can answer INVALID_INDEX while the corner is pending.
    return record ? record->vertex_duplicates.at(local_vertex) : 0;
}

// Finds the surface vertex tagged with the curve vertex, then the triangle at it whose edge toward
// its next polygon vertex (previous when asked) carries the curve edge. It returns that triangle's
// group, so the flag selects which triangle along the curve edge answers.
absl::optional<index_t> CutSurfaceGrid::discontinuity_vertex_duplicate(
    const CellIndices& cell, const uuid& curve, index_t curve_vertex, index_t curve_edge,
    bool previous) const {
    const auto* record = impl_->find(cell);
    if (!record)
        return absl::nullopt;
    const auto& surface = *record->surface;
    index_t vertex = NO_ID;
    // The vertex tag is searched over the surface's vertices, and the search stops at the first
    // match.
    for (index_t v = 0; v < surface.nb_vertices() && vertex == NO_ID; ++v) {
        for (const auto& r : surface.component_vertices(v)) {
            if (r.mesh_id == curve && r.vertex == curve_vertex) {
                vertex = v;
                break;
            }
        }
    }
    if (vertex == NO_ID)
        return absl::nullopt;
    for (const auto& around : surface.polygons_around_vertex(vertex)) {
        const auto other = previous ? surface.previous_polygon_vertex(around)
                                    : surface.next_polygon_vertex(around);
        const index_t w = surface.polygon_vertex(other);
        const index_t edge = surface.edges().edge_from_vertices({vertex, w}).value();
        for (const auto& r : surface.component_edges(edge)) {
            if (r.mesh_id == curve && r.edge == curve_edge) {
                return record->component(around.polygon_id);
            }
        }
    }
    return absl::nullopt;
}

bool CutSurfaceGrid::is_cell_cut(const CellIndices& cell) const {
    return impl_->find(cell) != nullptr;
}

index_t CutSurfaceGrid::nb_cut_cells() const {
    // Only cells with a record count, so cells dropped by remove_inactive_cut_cells are not
    // included.
    return static_cast<index_t>(impl_->cut_cells_.size());
}

}  // namespace detail
}  // namespace lithra
