/*
 * Derives a boundary representation topology from a tetrahedral background solid whose facets may
 * carry tag sets and whose tetrahedra carry block lists: regions, surface patches, lines and
 * corners, each with its own mesh. TopologyReader::read runs its steps in a fixed order, each
 * filling member tables that later steps read. Tetrahedra are merged into regions across untagged
 * facets, facets that are tagged or separate two regions are kept as triangles, and kept triangles
 * are merged into patches across edges they share with exactly one like triangle. Where a surface
 * ends inside a region, the edges around its rim are split at their midpoints, so the region mesh
 * can hold the surface's two sides apart. Lines are then traced along the remaining edges between
 * corners.
 */
#include "platform/explicit/detail/brep_topology.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <tuple>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/explicit/detail/union_find.h"

namespace lithra {
namespace detail {
namespace {

// local_vertex: the mesh vertex held in `slot`, made from the background
// vertex on first use.
template <typename ElementMesh>
index_t local_vertex(index_t& slot, index_t vertex, ElementMesh& mesh) {
    // NO_ID in the slot means the vertex has no mesh copy yet. Its local index is then the mesh's
    // current vertex count, and mesh.vertices maps it back to the background (or midpoint) id.
    if (slot == NO_ID) {
        slot = static_cast<index_t>(mesh.vertices.size());
        mesh.vertices.push_back(vertex);
    }
    return slot;
}

using Triangle3 = std::array<index_t, 3>;
using VertexPair = std::pair<index_t, index_t>;

// Edges are keyed unordered, so (5, 2) and (2, 5) give the same key (2, 5).
VertexPair sorted_pair(index_t a, index_t b) {
    return a < b ? VertexPair{a, b} : VertexPair{b, a};
}

// Callers pass vertices the triangle is known to hold, so the throw marks an inconsistent mesh.
local_index_t position_in(const Triangle3& triangle, index_t vertex) {
    for (local_index_t k = 0; k < 3; ++k) {
        if (triangle[k] == vertex)
            return k;
    }
    throw QuarzelException("[compute_brep_topology] A facet lacks a vertex of its edge.");
}

// True when the triangle runs from `from` to `to` in its cyclic order: (a, b, c) holds a->b, b->c
// and c->a.
bool has_directed_edge(const Triangle3& triangle, index_t from, index_t to) {
    for (local_index_t k = 0; k < 3; ++k) {
        if (triangle[k] == from && triangle[(k + 1) % 3] == to)
            return true;
    }
    return false;
}

// Swapping the last two vertices flips the orientation and keeps vertex 0 in place.
Triangle3 reversed(const Triangle3& triangle) {
    return {triangle[0], triangle[2], triangle[1]};
}

// KeptFacet: a facet that becomes a surface triangle.
struct KeptFacet {
    // Index of the background facet.
    index_t facet;
    // Index into tagsets_, either the facet's own tag set or the set of the box side it lies on.
    index_t tagset;
    std::array<index_t, 2> regions;  // lower first, NO_ID for the outside
    Triangle3 triangle;              // oriented, see the modeler's header
    // Set by find_patches; NO_ID until then.
    index_t patch{NO_ID};
    // Only triangles with equal keys (same tag set, same region pair) can join one patch.
    auto key() const { return std::tie(tagset, regions[0], regions[1]); }
};

class TopologyReader {
public:
    // The input tag sets are interned first, in order, so they take the lowest indices of
    // tagsets_.
    TopologyReader(const TaggedSolid& tagged, const BRepTopologyOptions& options)
        : tagged_(tagged), solid_(*tagged.solid), options_(options) {
        for (const auto& tags : tagged_.tagsets)
            intern_tagset(tags);
    }

    // Each step reads tables filled by the ones before it, so the order is required; topology_ is
    // moved out, so a reader serves one call.
    BRepTopology read() {
        find_facet_sides();
        find_regions();
        find_kept_facets();
        find_patches();
        orient_triangles();
        group_region_corners();
        find_split_edges();
        make_patch_meshes();
        make_region_meshes();
        trace_lines();
        return std::move(topology_);
    }

private:
    void find_facet_sides() {
        const index_t nb_facets = solid_.facets().nb_facets();
        // Border facets keep an empty second side, whose polyhedron_id is NO_ID; the checks below
        // rely on that.
        facet_sides_.assign(nb_facets, {PolyhedronFacet{}, PolyhedronFacet{}});
        for (index_t t = 0; t < solid_.nb_polyhedra(); ++t) {
            for (local_index_t k = 0; k < 4; ++k) {
                const index_t facet = solid_.polyhedron_facet({t, k});
                auto& sides = facet_sides_[facet];
                // The first tetrahedron met fills side 0, the second side 1, in tetrahedron order.
                if (sides[0].polyhedron_id == NO_ID) {
                    sides[0] = {t, k};
                } else if (sides[1].polyhedron_id == NO_ID) {
                    sides[1] = {t, k};
                } else {
                    throw QuarzelException(
                        "[compute_brep_topology] A facet of the background mesh is "
                        "shared by three tetrahedra.");
                }
            }
        }
        // Entries index the interned tag sets; NO_ID marks an untagged facet.
        facet_tagset_ = tagged_.facet_tagsets;
    }

    // Tag sets are sorted and deduplicated, so {b, a, a} and {a, b} share one index; a new set
    // takes the next index.
    index_t intern_tagset(std::vector<uuid> tags) {
        std::sort(tags.begin(), tags.end());
        tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
        auto [found, added] =
            tagset_index_.emplace(tags, static_cast<index_t>(tagsets_.size()));
        if (added)
            tagsets_.push_back(std::move(tags));
        return found->second;
    }

    const BlockList& blocks_of(index_t tetrahedron) const {
        return tagged_.block_lists[tagged_.tetrahedron_blocks[tetrahedron]];
    }

    bool in_domain(index_t tetrahedron) const {
        // Without a painted domain every tetrahedron counts; with one, only those holding at least
        // one block.
        return !options_.domain_is_painted || !blocks_of(tetrahedron).empty();
    }

    void find_regions() {
        const index_t nb_tetrahedra = solid_.nb_polyhedra();
        UnionFind groups{nb_tetrahedra};
        for (index_t facet = 0; facet < facet_sides_.size(); ++facet) {
            const auto& sides = facet_sides_[facet];
            // Border facets and tagged facets never merge regions; a tagged facet always separates
            // the tetrahedra on its sides.
            if (sides[1].polyhedron_id == NO_ID || facet_tagset_[facet] != NO_ID)
                continue;
            const index_t t0 = sides[0].polyhedron_id;
            const index_t t1 = sides[1].polyhedron_id;
            if (!in_domain(t0) || !in_domain(t1))
                continue;
            // Tetrahedra merge when their block lists are the same entry or have equal contents,
            // so a region's tetrahedra all hold equal lists.
            if (tagged_.tetrahedron_blocks[t0] != tagged_.tetrahedron_blocks[t1] &&
                blocks_of(t0) != blocks_of(t1))
                continue;
            groups.unite(t0, t1);
        }
        region_of_.assign(nb_tetrahedra, NO_ID);
        // Regions are numbered in order of their lowest tetrahedron, and each takes its block list
        // from that tetrahedron.
        std::vector<index_t> region_of_root(nb_tetrahedra, NO_ID);
        for (index_t t = 0; t < nb_tetrahedra; ++t) {
            if (!in_domain(t))
                continue;
            index_t& region = region_of_root[groups.find(t)];
            if (region == NO_ID) {
                region = static_cast<index_t>(topology_.regions.size());
                topology_.regions.emplace_back().blocks = blocks_of(t);
            }
            region_of_[t] = region;
        }
    }

    index_t side_region(const PolyhedronFacet& side) const {
        // NO_ID both for the missing side of a border facet and for a tetrahedron outside the
        // domain.
        return side.polyhedron_id == NO_ID ? NO_ID : region_of_[side.polyhedron_id];
    }

    // box_side_tagset: the tag set of an untagged facet on the domain's
    // border, named after the box side holding it (an empty set when it lies
    // on none, which a consistent painting never makes).
    index_t box_side_tagset(index_t facet) {
        const auto& vertices = solid_.facets().facet_vertices(facet);
        for (local_index_t axis = 0; axis < 3; ++axis) {
            for (local_index_t end = 0; end < 2; ++end) {
                // Each of the facet's vertices must lie exactly on the plane. E.g. a facet on the
                // top face (axis 2, end 1) takes box_side_ids[5].
                const double plane = end == 0 ? options_.box.min().value(axis)
                                              : options_.box.max().value(axis);
                bool on_plane = true;
                for (const index_t vertex : vertices)
                    on_plane = on_plane && solid_.point(vertex).value(axis) == plane;
                if (on_plane)
                    return intern_tagset({options_.box_side_ids[2 * axis + end]});
            }
        }
        return intern_tagset({});
    }

    void find_kept_facets() {
        kept_of_facet_.assign(facet_sides_.size(), NO_ID);
        for (index_t facet = 0; facet < facet_sides_.size(); ++facet) {
            const auto& sides = facet_sides_[facet];
            index_t r0 = side_region(sides[0]);
            index_t r1 = side_region(sides[1]);
            // Facets with no domain tetrahedron on either side are dropped.
            if (r0 == NO_ID && r1 == NO_ID)
                continue;
            index_t tagset = facet_tagset_[facet];
            if (tagset == NO_ID) {
                // An untagged facet with one region on both sides is interior and becomes no
                // triangle.
                if (r0 == r1)
                    continue;
                // An untagged facet kept here separates two regions, or a region from the outside.
                tagset = box_side_tagset(facet);
            }
            // Sorting the pair makes the key independent of which tetrahedron is side 0 of the
            // facet.
            if (r1 < r0)
                std::swap(r0, r1);
            kept_of_facet_[facet] = static_cast<index_t>(kept_.size());
            kept_.push_back({facet, tagset, {r0, r1}, {}, NO_ID});
        }
        for (index_t kept = 0; kept < kept_.size(); ++kept) {
            const auto& vertices = solid_.facets().facet_vertices(kept_[kept].facet);
            for (local_index_t k = 0; k < 3; ++k) {
                // edge_facets_ lists, for each undirected edge, the kept facets holding it, in
                // increasing kept order.
                edge_facets_[sorted_pair(vertices[k], vertices[(k + 1) % 3])].push_back(
                    kept);
            }
        }
    }

    bool is_joining(const absl::InlinedVector<index_t, 4>& facets) const {
        // A joining edge has exactly two kept triangles, with equal keys; three or more triangles
        // at one edge never join.
        return facets.size() == 2 && kept_[facets[0]].key() == kept_[facets[1]].key();
    }

    void find_patches() {
        UnionFind groups{kept_.size()};
        for (const auto& [edge, facets] : edge_facets_) {
            if (is_joining(facets)) {
                groups.unite(facets[0], facets[1]);
            } else {
                // A patch's rim, an edge where three or more triangles meet, or one between
                // triangles of different keys becomes a line edge.
                line_edges_.push_back(edge);
            }
        }
        // Sorting makes the line order independent of the hash map's unspecified iteration order.
        std::sort(line_edges_.begin(), line_edges_.end());
        std::vector<index_t> patch_of_root(kept_.size(), NO_ID);
        // Patches are numbered in order of their lowest kept facet, and each takes that facet's
        // tag set and regions.
        for (index_t kept = 0; kept < kept_.size(); ++kept) {
            index_t& patch = patch_of_root[groups.find(kept)];
            if (patch == NO_ID) {
                patch = static_cast<index_t>(topology_.patches.size());
                auto& record = topology_.patches.emplace_back();
                record.tags = tagsets_[kept_[kept].tagset];
                record.regions = kept_[kept].regions;
            }
            kept_[kept].patch = patch;
        }
    }

    Triangle3 outward_triangle(const PolyhedronFacet& side) const {
        // The vertices in the order the solid gives for that tetrahedron's local facet.
        const auto vertices = solid_.polyhedron_facet_vertices(side);
        return {vertices[0], vertices[1], vertices[2]};
    }

    // orient_triangles: out of the lower region for a patch between two
    // regions; consistently, from the first facet, for an internal patch.
    void orient_triangles() {
        std::vector<bool> done(kept_.size(), false);
        for (index_t kept = 0; kept < kept_.size(); ++kept) {
            auto& record = kept_[kept];
            const auto& sides = facet_sides_[record.facet];
            if (record.regions[0] != record.regions[1]) {
                // For a two-sided patch the triangle is taken from the side in regions[0], so
                // every triangle of the patch faces away from the same region.
                const bool first = side_region(sides[0]) == record.regions[0];
                record.triangle = outward_triangle(first ? sides[0] : sides[1]);
                done[kept] = true;
            }
        }
        std::vector<index_t> stack;
        for (index_t start = 0; start < kept_.size(); ++start) {
            if (done[start])
                continue;
            // An internal patch has no preferred side: its lowest unoriented triangle is seeded
            // from side 0 and the rest follow it by a depth-first search.
            kept_[start].triangle = outward_triangle(facet_sides_[kept_[start].facet][0]);
            done[start] = true;
            stack.push_back(start);
            while (!stack.empty()) {
                const index_t current = stack.back();
                stack.pop_back();
                const Triangle3 triangle = kept_[current].triangle;
                for (local_index_t k = 0; k < 3; ++k) {
                    const index_t from = triangle[k];
                    const index_t to = triangle[(k + 1) % 3];
                    // Every edge of a kept triangle is in edge_facets_, so at() finds it.
                    const auto& facets = edge_facets_.at(sorted_pair(from, to));
                    if (!is_joining(facets))
                        continue;
                    const index_t next = facets[0] == current ? facets[1] : facets[0];
                    if (done[next])
                        continue;
                    Triangle3 candidate =
                        outward_triangle(facet_sides_[kept_[next].facet][0]);
                    // Neighbours must run their shared edge in opposite directions. If current is
                    // (a, b, c) with edge a->b and the candidate is (a, b, d), it becomes (a, d,
                    // b), which runs b->a.
                    if (has_directed_edge(candidate, from, to))
                        candidate = reversed(candidate);
                    kept_[next].triangle = candidate;
                    done[next] = true;
                    stack.push_back(next);
                }
            }
        }
    }

    // group_region_corners: corners 4 t + k of the domain's tetrahedra that
    // are one vertex of their block mesh: joined across facets that are not
    // kept, within a region.
    void group_region_corners() {
        const index_t nb_tetrahedra = solid_.nb_polyhedra();
        // One union-find element per tetrahedron corner, numbered 4 t + k.
        region_corners_ =
            std::make_unique<UnionFind>(4 * static_cast<std::size_t>(nb_tetrahedra));
        for (index_t facet = 0; facet < facet_sides_.size(); ++facet) {
            const auto& sides = facet_sides_[facet];
            // Kept facets (surfaces and region borders) are not crossed, so a vertex gets separate
            // classes on either side of a surface.
            if (sides[1].polyhedron_id == NO_ID || kept_of_facet_[facet] != NO_ID)
                continue;
            const index_t t0 = sides[0].polyhedron_id;
            const index_t t1 = sides[1].polyhedron_id;
            if (region_of_[t0] == NO_ID || region_of_[t0] != region_of_[t1])
                continue;
            for (local_index_t i = 0; i < 4; ++i) {
                // Local vertex facet_id is opposite the shared facet, as local facet k is opposite
                // local vertex k throughout this code; the other three lie on the facet.
                if (i == sides[0].facet_id)
                    continue;
                const index_t vertex = solid_.polyhedron_vertex({t0, i});
                for (local_index_t j = 0; j < 4; ++j) {
                    if (solid_.polyhedron_vertex({t1, j}) == vertex)
                        region_corners_->unite(4 * t0 + i, 4 * t1 + j);
                }
            }
        }
    }

    // The class of the vertex's corner in that tetrahedron; corners of one class become one vertex
    // of the region mesh.
    index_t corner_root(index_t tetrahedron, index_t vertex) {
        for (local_index_t k = 0; k < 4; ++k) {
            if (solid_.polyhedron_vertex({tetrahedron, k}) == vertex)
                return region_corners_->find(4 * tetrahedron + k);
        }
        throw QuarzelException(
            "[compute_brep_topology] A tetrahedron lacks a vertex of its edge.");
    }

    // EdgeStar: the tetrahedra around an edge in turning order, and the facet
    // after each (between tetrahedra i and i + 1, the last one between the
    // last and the first tetrahedra when the star is closed).
    struct EdgeStar {
        // Tetrahedra in turning order around the edge, beginning at one border facet when the star
        // is open.
        std::vector<index_t> tetrahedra;
        // One facet fewer than tetrahedra when the star is open, as many when it is closed.
        std::vector<index_t> facets;
        bool closed{false};
    };

    // edge_star walks around the edge through the facets holding it.
    EdgeStar edge_star(const VertexPair& edge, index_t start) const {
        // Local facet k holds the edge when local vertex k is not one of its ends, so exactly two
        // facets qualify.
        auto facets_with_edge = [&](index_t tetrahedron) {
            std::array<local_index_t, 2> result{NO_LID, NO_LID};
            index_t nb = 0;
            for (local_index_t k = 0; k < 4; ++k) {
                const index_t vertex = solid_.polyhedron_vertex({tetrahedron, k});
                if (vertex != edge.first && vertex != edge.second)
                    result[nb++] = k;
            }
            return result;
        };
        // walk from `start` out through its local facet `first`: the
        // tetrahedra met and the facets crossed; true when back at start.
        auto walk = [&](local_index_t first, std::vector<index_t>& tetrahedra,
                        std::vector<index_t>& facets) {
            index_t current = start;
            local_index_t out = first;
            while (true) {
                const index_t facet = solid_.polyhedron_facet({current, out});
                const auto& sides = facet_sides_[facet];
                const index_t next = sides[0].polyhedron_id == current
                                         ? sides[1].polyhedron_id
                                         : sides[0].polyhedron_id;
                // A border facet ends the walk without being recorded.
                if (next == NO_ID)
                    return false;
                facets.push_back(facet);
                if (next == start)
                    return true;
                tetrahedra.push_back(next);
                const auto candidates = facets_with_edge(next);
                // Of the two facets of `next` that hold the edge, leave by the one not just
                // entered.
                out = solid_.polyhedron_facet({next, candidates[0]}) == facet
                          ? candidates[1]
                          : candidates[0];
                current = next;
            }
        };
        EdgeStar star;
        const auto first = facets_with_edge(start);
        star.tetrahedra.push_back(start);
        star.closed = walk(first[0], star.tetrahedra, star.facets);
        // An open star also walks out through the other facet of `start`; that walk is reversed
        // and put in front, so the result runs from one border facet to the other.
        if (!star.closed) {
            std::vector<index_t> back_tetrahedra;
            std::vector<index_t> back_facets;
            walk(first[1], back_tetrahedra, back_facets);
            std::reverse(back_tetrahedra.begin(), back_tetrahedra.end());
            std::reverse(back_facets.begin(), back_facets.end());
            back_tetrahedra.insert(back_tetrahedra.end(), star.tetrahedra.begin(),
                                   star.tetrahedra.end());
            back_facets.insert(back_facets.end(), star.facets.begin(), star.facets.end());
            star.tetrahedra = std::move(back_tetrahedra);
            star.facets = std::move(back_facets);
        }
        return star;
    }

    // find_split_edges: the edges that the wedges around them (tetrahedra
    // between two kept facets) would share in their block mesh.
    void find_split_edges() {
        // Background vertex ids come first; midpoints are numbered after them.
        topology_.nb_background_vertices = solid_.nb_vertices();
        std::vector<VertexPair> candidates;
        for (const auto& [edge, facets] : edge_facets_) {
            for (const index_t kept : facets) {
                // Only edges of a triangle with one region on both sides can need a split: such a
                // surface lies inside a region.
                if (kept_[kept].regions[0] == kept_[kept].regions[1]) {
                    candidates.push_back(edge);
                    break;
                }
            }
        }
        // Sorted so that midpoint ids do not depend on hash map iteration order.
        std::sort(candidates.begin(), candidates.end());
        for (const auto& edge : candidates) {
            const index_t start =
                facet_sides_[kept_[edge_facets_.at(edge)[0]].facet][0].polyhedron_id;
            const EdgeStar star = edge_star(edge, start);
            const auto nb = static_cast<index_t>(star.tetrahedra.size());
            std::vector<index_t> wedge(nb, 0);
            for (index_t i = 1; i < nb; ++i) {
                // The wedge number grows by one at each kept facet crossed. E.g. six tetrahedra
                // with kept facets[1] and facets[3] give wedges 0, 0, 1, 1, 2, 2.
                wedge[i] =
                    wedge[i - 1] + (kept_of_facet_[star.facets[i - 1]] != NO_ID ? 1 : 0);
            }
            // When the closing facet is not kept, the last wedge continues into the first: 0, 0,
            // 1, 1, 2, 2 becomes 0, 0, 1, 1, 0, 0.
            if (star.closed && kept_of_facet_[star.facets.back()] == NO_ID) {
                const index_t last = wedge.back();
                for (auto& w : wedge) {
                    if (w == last)
                        w = 0;
                }
            }
            absl::flat_hash_map<std::pair<index_t, index_t>, index_t> wedge_of_ends;
            bool shared = false;
            for (index_t i = 0; i < nb && !shared; ++i) {
                const index_t t = star.tetrahedra[i];
                if (region_of_[t] == NO_ID)
                    continue;
                // The mesh vertices the tetrahedron would use for the edge's ends.
                const std::pair<index_t, index_t> ends{corner_root(t, edge.first),
                                                       corner_root(t, edge.second)};
                const auto [found, added] = wedge_of_ends.emplace(ends, wedge[i]);
                // If two different wedges map the edge's ends to the same two mesh vertices, the
                // region mesh would join them across the surface; that is when the edge must be
                // split.
                shared = !added && found->second != wedge[i];
            }
            if (!shared)
                continue;
            const Point<3> middle =
                (solid_.point(edge.first) + solid_.point(edge.second)) * 0.5;
            // An edge too short for its midpoint to differ from both ends in double precision is
            // not split.
            if (middle == solid_.point(edge.first) || middle == solid_.point(edge.second))
                continue;
            // Midpoint ids follow the background vertex ids, so an id of at least
            // nb_background_vertices marks a midpoint in the mesh builders.
            const index_t extra = topology_.nb_background_vertices +
                                  static_cast<index_t>(topology_.extra_points.size());
            topology_.extra_points.push_back(middle);
            split_edges_.emplace(edge, extra);
            extra_edges_.emplace(extra, edge);
            for (index_t i = 0; i < nb; ++i)
                extra_wedge_.emplace(std::make_pair(extra, star.tetrahedra[i]), wedge[i]);
        }
    }

    // Piece: a tetrahedron (triangle) or part of one. parents[k] is what its
    // facet opposite local vertex k (its edge starting at local vertex k)
    // lies in: a background facet (edge), or `none` for a facet (edge) made
    // inside the element by a split.
    template <index_t nb_vertices, typename Parent>
    struct Piece {
        std::array<index_t, nb_vertices> vertices;
        std::array<Parent, nb_vertices> parents;
    };

    // split_element: the element cut at the midpoint of each of its split
    // edges in turn, every piece holding both ends of the edge replaced by
    // its two halves (the vertices and orientation of each half are those
    // of the piece with one end moved to the midpoint). `facets_opposite`
    // says whether parents follow facets (tetrahedra) or edges (triangles).
    template <index_t nb_vertices, typename Parent>
    std::vector<Piece<nb_vertices, Parent>> split_element(
        const Piece<nb_vertices, Parent>& element, const Parent& none,
        bool facets_opposite) const {
        // With no split edges each element stays whole.
        std::vector<Piece<nb_vertices, Parent>> pieces{element};
        if (split_edges_.empty())
            return pieces;
        for (local_index_t i = 0; i < nb_vertices; ++i) {
            for (local_index_t j = i + 1; j < nb_vertices; ++j) {
                // Split edges are taken in the order (0, 1), (0, 2), ... of the element's local
                // vertices; each applies to every current piece that still holds both of its ends.
                const auto found = split_edges_.find(
                    sorted_pair(element.vertices[i], element.vertices[j]));
                if (found == split_edges_.end())
                    continue;
                const index_t a = element.vertices[i];
                const index_t b = element.vertices[j];
                std::vector<Piece<nb_vertices, Parent>> next;
                for (const auto& piece : pieces) {
                    local_index_t pa = NO_LID;
                    local_index_t pb = NO_LID;
                    for (local_index_t k = 0; k < nb_vertices; ++k) {
                        if (piece.vertices[k] == a)
                            pa = k;
                        if (piece.vertices[k] == b)
                            pb = k;
                    }
                    // A piece that already lost one end to an earlier split passes through
                    // unchanged.
                    if (pa == NO_LID || pb == NO_LID) {
                        next.push_back(piece);
                        continue;
                    }
                    for (const auto& [moved, kept] :
                         {std::pair{pa, pb}, std::pair{pb, pa}}) {
                        auto half = piece;
                        // The midpoint takes the moved end's position, so the orientation is kept.
                        // E.g. triangle (a, b, c) split on a-b at m gives (m, b, c) and (a, m, c).
                        half.vertices[moved] = found->second;
                        if (facets_opposite) {
                            // The facet opposite the kept end now separates
                            // the halves.
                            half.parents[kept] = none;
                        } else {
                            // Of the two edges at the moved vertex, the one not
                            // toward the kept end is new.
                            const local_index_t before =
                                (moved + nb_vertices - 1) % nb_vertices;
                            if (before == kept) {
                                half.parents[moved] = none;
                            } else {
                                half.parents[before] = none;
                            }
                        }
                        next.push_back(half);
                    }
                }
                pieces = std::move(next);
            }
        }
        return pieces;
    }

    // make_patch_meshes: one mesh vertex per fan of triangles around a point
    // joined across edges that are not line edges.
    void make_patch_meshes() {
        // One union-find element per triangle corner, numbered 3 kept + position.
        UnionFind corners{3 * kept_.size()};
        for (const auto& [edge, facets] : edge_facets_) {
            if (!is_joining(facets))
                continue;
            for (const index_t vertex : {edge.first, edge.second}) {
                // Both ends of a joining edge are the same vertex in the two triangles, so corners
                // merge around a point across all joining edges.
                corners.unite(
                    3 * facets[0] + position_in(kept_[facets[0]].triangle, vertex),
                    3 * facets[1] + position_in(kept_[facets[1]].triangle, vertex));
            }
        }
        absl::flat_hash_set<VertexPair> line_edges(line_edges_.begin(),
                                                   line_edges_.end());
        // Indexed by union-find root; a root belongs to one patch, since only triangles with equal
        // keys are joined.
        std::vector<index_t> local_of_root(3 * kept_.size(), NO_ID);
        // A midpoint is one vertex for the two triangles joined at its edge,
        // else one per triangle.
        absl::flat_hash_map<std::pair<index_t, index_t>, index_t> local_of_extra;
        const VertexPair no_edge{NO_ID, NO_ID};
        for (index_t kept = 0; kept < kept_.size(); ++kept) {
            const auto& record = kept_[kept];
            auto& mesh = topology_.patches[record.patch].mesh;
            Piece<3, VertexPair> whole;
            whole.vertices = record.triangle;
            for (local_index_t k = 0; k < 3; ++k) {
                whole.parents[k] =
                    sorted_pair(record.triangle[k], record.triangle[(k + 1) % 3]);
            }
            for (const auto& piece : split_element(whole, no_edge, false)) {
                std::array<index_t, 3> element;
                for (local_index_t k = 0; k < 3; ++k) {
                    const index_t vertex = piece.vertices[k];
                    index_t* local = nullptr;
                    if (vertex < topology_.nb_background_vertices) {
                        local = &local_of_root[corners.find(
                            3 * kept + position_in(record.triangle, vertex))];
                    } else {
                        // The two halves of one triangle share the midpoint through the same
                        // owner; two triangles joined at the edge share it through the lower of
                        // them.
                        const index_t owner = extra_owner(kept, vertex);
                        local =
                            &local_of_extra.emplace(std::make_pair(vertex, owner), NO_ID)
                                 .first->second;
                    }
                    element[k] = local_vertex(*local, vertex, mesh);
                }
                const auto element_id = static_cast<index_t>(mesh.elements.size());
                mesh.elements.push_back(element);
                for (local_index_t k = 0; k < 3; ++k) {
                    // Halves of a line edge keep the line edge as parent, so they are marked as
                    // well; edges made inside a triangle by a split never are.
                    if (piece.parents[k] != no_edge &&
                        line_edges.contains(piece.parents[k]))
                        mesh.no_adjacency.emplace_back(element_id, k);
                }
            }
        }
    }

    // extra_owner: the triangle whose copy of the midpoint `extra` the kept
    // triangle uses: the lower of the two triangles joined at its edge.
    index_t extra_owner(index_t kept, index_t extra) const {
        const auto& edge = extra_edges_.at(extra);
        const auto& facets = edge_facets_.at(edge);
        // A line edge's midpoint is not shared between triangles, so the patch mesh stays
        // unconnected across the line.
        if (is_joining(facets))
            return std::min(facets[0], facets[1]);
        return kept;
    }

    // make_region_meshes: one mesh vertex per fan of tetrahedra around a
    // point joined across facets that lie on no surface; a midpoint has one
    // vertex per wedge around its edge.
    void make_region_meshes() {
        const index_t nb_tetrahedra = solid_.nb_polyhedra();
        std::vector<index_t> local_of_root(4 * static_cast<std::size_t>(nb_tetrahedra),
                                           NO_ID);
        absl::flat_hash_map<std::pair<index_t, index_t>, index_t> local_of_extra;
        for (index_t t = 0; t < nb_tetrahedra; ++t) {
            const index_t region = region_of_[t];
            if (region == NO_ID)
                continue;
            auto& mesh = topology_.regions[region].mesh;
            Piece<4, index_t> whole;
            for (local_index_t k = 0; k < 4; ++k) {
                whole.vertices[k] = solid_.polyhedron_vertex({t, k});
                whole.parents[k] = solid_.polyhedron_facet({t, k});
            }
            for (const auto& piece : split_element(whole, NO_ID, true)) {
                std::array<index_t, 4> element;
                for (local_index_t k = 0; k < 4; ++k) {
                    const index_t vertex = piece.vertices[k];
                    index_t* local = nullptr;
                    if (vertex < topology_.nb_background_vertices) {
                        // Background vertices take their corner class, so a vertex is duplicated
                        // on either side of a surface inside the region.
                        local = &local_of_root[corner_root(t, vertex)];
                    } else {
                        // The midpoint copy is chosen by the wedge of the original tetrahedron t;
                        // t lies around the split edge, so the entry exists.
                        const index_t wedge = extra_wedge_.at({vertex, t});
                        local =
                            &local_of_extra.emplace(std::make_pair(vertex, wedge), NO_ID)
                                 .first->second;
                    }
                    element[k] = local_vertex(*local, vertex, mesh);
                }
                const auto element_id = static_cast<index_t>(mesh.elements.size());
                mesh.elements.push_back(element);
                for (local_index_t k = 0; k < 4; ++k) {
                    const index_t facet = piece.parents[k];
                    // Facets made by a split (NO_ID) and facets on no surface stay adjacent.
                    if (facet == NO_ID || kept_of_facet_[facet] == NO_ID)
                        continue;
                    const auto& sides = facet_sides_[facet];
                    // Only surfaces with the region on both sides are marked: across a facet
                    // between two regions the mesh holds no neighbour.
                    if (side_region(sides[0]) == side_region(sides[1]))
                        mesh.no_adjacency.emplace_back(element_id, k);
                }
            }
        }
    }

    using PatchCounts = std::vector<std::pair<index_t, index_t>>;

    // Each patch at the edge with the number of its triangles there, sorted by patch. E.g. a fault
    // patch 4 ending on horizon patch 1 gives (1, 2), (4, 1).
    PatchCounts patches_around(const VertexPair& edge) const {
        std::vector<index_t> patches;
        for (const index_t kept : edge_facets_.at(edge))
            patches.push_back(kept_[kept].patch);
        std::sort(patches.begin(), patches.end());
        PatchCounts counts;
        for (const index_t patch : patches) {
            if (!counts.empty() && counts.back().first == patch) {
                ++counts.back().second;
            } else {
                counts.emplace_back(patch, 1);
            }
        }
        return counts;
    }

    void trace_lines() {
        const index_t nb_line_edges = static_cast<index_t>(line_edges_.size());
        std::vector<PatchCounts> edge_patches(nb_line_edges);
        absl::flat_hash_map<index_t, absl::InlinedVector<index_t, 2>> vertex_edges;
        std::vector<index_t> line_vertices;
        for (index_t e = 0; e < nb_line_edges; ++e) {
            edge_patches[e] = patches_around(line_edges_[e]);
            for (const index_t vertex : {line_edges_[e].first, line_edges_[e].second}) {
                // Collects each line vertex once, in order of first appearance, with the line
                // edges at it.
                auto& edges = vertex_edges[vertex];
                if (edges.empty())
                    line_vertices.push_back(vertex);
                edges.push_back(e);
            }
        }
        // Sorted so that corner order, and thus the order lines are traced, is independent of the
        // hash map.
        std::sort(line_vertices.begin(), line_vertices.end());
        absl::flat_hash_set<index_t> corners;
        for (const index_t vertex : line_vertices) {
            const auto& edges = vertex_edges.at(vertex);
            const auto& point = solid_.point(vertex);
            // A vertex is a corner unless exactly two line edges meet there with the same patches
            // around them, and its point is not one of the requested corner points.
            const bool corner = edges.size() != 2 ||
                                edge_patches[edges[0]] != edge_patches[edges[1]] ||
                                options_.corner_points.contains(
                                    {point.value(0), point.value(1), point.value(2)});
            if (corner) {
                corners.insert(vertex);
                topology_.corners.push_back(vertex);
            }
        }
        std::vector<bool> visited(nb_line_edges, false);
        // A line runs from start until it reaches a corner, with each split edge's midpoint
        // between the two ends of that edge.
        auto walk = [&](index_t start, index_t edge) {
            auto& line = topology_.lines.emplace_back();
            line.patches = edge_patches[edge];
            line.vertices.push_back(start);
            index_t vertex = start;
            while (true) {
                visited[edge] = true;
                const auto& ends = line_edges_[edge];
                const auto split = split_edges_.find(ends);
                if (split != split_edges_.end())
                    line.vertices.push_back(split->second);
                vertex = ends.first == vertex ? ends.second : ends.first;
                line.vertices.push_back(vertex);
                if (corners.contains(vertex))
                    return;
                const auto& edges = vertex_edges.at(vertex);
                // A non-corner line vertex has exactly two line edges, so the line goes on along
                // the other one.
                edge = edges[0] == edge ? edges[1] : edges[0];
            }
        };
        for (const index_t corner : topology_.corners) {
            for (const index_t edge : vertex_edges.at(corner)) {
                if (!visited[edge])
                    walk(corner, edge);
            }
        }
        // Edges left unvisited form closed loops with no corner; their first end is made a corner
        // so the walk stops when it comes back there.
        for (index_t edge = 0; edge < nb_line_edges; ++edge) {
            if (visited[edge])
                continue;
            const index_t start = line_edges_[edge].first;
            corners.insert(start);
            topology_.corners.push_back(start);
            walk(start, edge);
        }
        // Corners added for loops come after the others, so the list is sorted again.
        std::sort(topology_.corners.begin(), topology_.corners.end());
    }

    const TaggedSolid& tagged_;
    const TetrahedralSolid<3>& solid_;
    const BRepTopologyOptions& options_;
    BRepTopology topology_;

    // For each background facet, its (tetrahedron, local facet) on either side.
    std::vector<std::array<PolyhedronFacet, 2>> facet_sides_;
    // Tag set index of each background facet; NO_ID when untagged.
    std::vector<index_t> facet_tagset_;
    // Maps a sorted, deduplicated tag set to its index in tagsets_.
    absl::flat_hash_map<std::vector<uuid>, index_t> tagset_index_;
    std::vector<std::vector<uuid>> tagsets_;
    // Region of each tetrahedron; NO_ID outside the domain.
    std::vector<index_t> region_of_;
    // For each background facet, its index in kept_, or NO_ID.
    std::vector<index_t> kept_of_facet_;
    std::vector<KeptFacet> kept_;
    // Kept facets holding each undirected edge, by kept index.
    absl::flat_hash_map<VertexPair, absl::InlinedVector<index_t, 4>> edge_facets_;
    // Edges where patches do not join, sorted.
    std::vector<VertexPair> line_edges_;
    // Corner classes of the region meshes, built by group_region_corners and read by corner_root.
    std::unique_ptr<UnionFind> region_corners_;
    // split_edges_: edge -> its midpoint; extra_edges_ back; extra_wedge_:
    // (midpoint, tetrahedron around its edge) -> the tetrahedron's wedge.
    absl::flat_hash_map<VertexPair, index_t> split_edges_;
    absl::flat_hash_map<index_t, VertexPair> extra_edges_;
    absl::flat_hash_map<std::pair<index_t, index_t>, index_t> extra_wedge_;
};

}  // namespace

BRepTopology compute_brep_topology(const TaggedSolid& tagged,
                                   const BRepTopologyOptions& options) {
    // A fresh reader per call, since read moves its result out.
    return TopologyReader{tagged, options}.read();
}

}  // namespace detail
}  // namespace lithra
