/*
 * Builds a new BRep from a box and the models and surfaces added to it. add_brep and
 * add_triangulated_surface validate and clone triangulated surfaces, and add_brep also records
 * blocks, lines, corners and names. build meshes the covered box with tetrahedra, inserts every
 * surface and paints every block. It then copies the mesh with facet tags, repairs flat and
 * inverted tetrahedra, and computes the topology. From that topology it creates blocks, surfaces,
 * then lines and corners, each mapped to the input components it comes from, and finally ties
 * unique vertices. The creation order matters: surfaces index model.blocks, and lines and corners
 * index both blocks and surfaces.
 */
#include "platform/explicit/brep_explicit_modeler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "platform/background/background_solid_inserter.h"
#include "platform/background/background_solid_painter.h"
#include "platform/basic/logger.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/explicit/build_solid.h"
#include "platform/explicit/detail/brep_topology.h"
#include "platform/explicit/detail/sliver_removal.h"
#include "platform/explicit/modeler_metric.h"
#include "platform/geometry/distance.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/model/brep_builder.h"

namespace lithra {
namespace {

// The background mesh has at least this many cells along the box's longest
// side.
constexpr double cells_along_longest_side = 10;

// False if any coordinate is NaN or infinite; it is used to reject such input before any meshing.
bool is_finite(const Point<3>& point) {
    return std::isfinite(point.value(0)) && std::isfinite(point.value(1)) &&
           std::isfinite(point.value(2));
}

// A hash key of the exact coordinates: points match only when their coordinates compare equal,
// with no tolerance.
std::array<double, 3> key_of(const Point<3>& point) {
    return {point.value(0), point.value(1), point.value(2)};
}

// Throws at the first vertex with a non-finite coordinate, naming the operation, the vertex and
// the surface.
void check_finite_points(const SurfaceMesh<3>& mesh, const char* operation) {
    for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
        if (!is_finite(mesh.point(v))) {
            throw QuarzelException("[BRepExplicitModeler::", operation, "] Vertex ", v,
                                   " of surface ", mesh.id().string(),
                                   " has a non-finite coordinate.");
        }
    }
}

// A block of an added model with the meshed surfaces that bound it or lie inside it; build paints
// it as a volume from these walls.
struct InputBlock {
    uuid id;
    std::vector<uuid> walls;
};

// InputLine: a line of an added model, recognised in the new model by the
// surfaces of the added models around it: 1 for a surface it bounds, 2 for
// one it lies inside.
struct InputLine {
    uuid id;
    absl::flat_hash_map<uuid, index_t> signature;
    std::vector<std::array<Point<3>, 2>> segments;
};

// A corner of an added model, with the first point of its mesh.
struct InputCorner {
    uuid id;
    Point<3> point;
};

// box_side: the side (2 axis + 0 for min, + 1 for max) of the box holding
// the facet, NO_ID for none.
index_t box_side(const BoundingBox<3>& box, const std::array<Point<3>, 3>& points) {
    // Equality is exact, so a facet counts only if all three points lie exactly on the plane. For
    // example, with box min z = 0, a facet whose z values are all 0 gives axis 2, end 0, so side
    // 4. The first matching side wins.
    for (local_index_t axis = 0; axis < 3; ++axis) {
        for (local_index_t end = 0; end < 2; ++end) {
            const double plane = end == 0 ? box.min().value(axis) : box.max().value(axis);
            if (points[0].value(axis) == plane && points[1].value(axis) == plane &&
                points[2].value(axis) == plane)
                return 2 * axis + end;
        }
    }
    return NO_ID;
}

// RepairedSolid: the background mesh once its flat and inverted
// tetrahedra are collapsed away, with its tags and painted blocks.
struct RepairedSolid {
    std::unique_ptr<TetrahedralSolid<3>> solid;
    // tagged.solid is set only once the repaired solid is rebuilt below.
    detail::TaggedSolid tagged;
    detail::SliverRemovalReport report;
};

// repaired_solid: the background's tetrahedra, facet tags and painted
// blocks, repaired. The background's kernel keeps its cells between
// insertions, so its rounding only moves vertices; here, once everything is
// inserted and painted, the topology may change. Hull facets on no surface
// are tagged with their box side (the tag the topology gives them), so that
// the box's edges are lines and its corners corners for the repair too.
// Sheets may move by 1e-9 of the box diagonal; the given corner points
// stay.
RepairedSolid repaired_solid(std::unique_ptr<detail::BackgroundSolid> owned_background,
                             const detail::BRepTopologyOptions& options) {
    const detail::BackgroundSolid& background = *owned_background;
    // These two clocks only feed the timings in the final log line.
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t start_cpu = std::clock();
    RepairedSolid result;
    auto& tagged = result.tagged;
    const auto& solid = background.solid();
    detail::TaggedTetrahedra mesh;
    mesh.points.reserve(solid.nb_vertices());
    std::vector<index_t> fixed;
    // Points are copied in vertex order so that mesh indices equal background vertex indices.
    // Vertices that sit exactly on an input corner point are passed to the repair as fixed.
    for (index_t v = 0; v < solid.nb_vertices(); ++v) {
        mesh.points.push_back(solid.point(v));
        if (options.corner_points.contains(key_of(solid.point(v))))
            fixed.push_back(v);
    }
    absl::flat_hash_map<std::vector<uuid>, index_t> tagset_index;
    // Sorting and removing duplicates gives a tag set one index whatever its order: {b, a, a} and
    // {a, b} both intern to the same entry. A set already seen returns its existing index.
    auto intern = [&](std::vector<uuid> tags) {
        std::sort(tags.begin(), tags.end());
        tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
        const auto [found, added] =
            tagset_index.emplace(tags, static_cast<index_t>(tagged.tagsets.size()));
        if (added)
            tagged.tagsets.push_back(std::move(tags));
        return found->second;
    };
    const auto& facets = solid.facets();
    // Counts the tetrahedra around each facet; a facet seen only once lies on the hull.
    std::vector<index_t> nb_facet_sides(facets.nb_facets(), 0);
    mesh.tetrahedra.reserve(solid.nb_polyhedra());
    mesh.regions.reserve(solid.nb_polyhedra());
    // Each distinct block list is stored once, and each tetrahedron's region is the index of its
    // list.
    absl::flat_hash_map<detail::BlockList, index_t> block_list_index;
    for (index_t t = 0; t < solid.nb_polyhedra(); ++t) {
        mesh.tetrahedra.push_back(
            {solid.polyhedron_vertex({t, 0}), solid.polyhedron_vertex({t, 1}),
             solid.polyhedron_vertex({t, 2}), solid.polyhedron_vertex({t, 3})});
        const auto& blocks = background.component_blocks(t);
        const auto [found, added] = block_list_index.emplace(
            blocks, static_cast<index_t>(tagged.block_lists.size()));
        if (added)
            tagged.block_lists.push_back(blocks);
        mesh.regions.push_back(found->second);
        for (local_index_t k = 0; k < 4; ++k)
            ++nb_facet_sides[solid.polyhedron_facet({t, k})];
    }
    const auto& info = background.macro_info();
    // Tags are keyed by the sorted vertex triple rather than the facet index, because the rebuilt
    // solid numbers its facets anew.
    for (index_t facet = 0; facet < facets.nb_facets(); ++facet) {
        const auto& vertices = facets.facet_vertices(facet);
        std::array<index_t, 3> sorted = vertices;
        std::sort(sorted.begin(), sorted.end());
        const auto& polygons = info.facet_component_polygons(facet);
        // A facet carrying surface polygons is tagged with the set of those surfaces' ids; this
        // takes precedence over any box side.
        if (!polygons.empty()) {
            std::vector<uuid> tags;
            for (const auto& polygon : polygons)
                tags.push_back(polygon.mesh_id);
            mesh.facet_tags.emplace(sorted, intern(std::move(tags)));
        } else if (nb_facet_sides[facet] == 1) {
            const index_t side =
                box_side(options.box, {solid.point(vertices[0]), solid.point(vertices[1]),
                                       solid.point(vertices[2])});
            // A hull facet that lies flat on no box side stays untagged.
            if (side != NO_ID)
                mesh.facet_tags.emplace(sorted, intern({options.box_side_ids[side]}));
        }
    }
    // The background mesh and its exact kernel are the largest part of the
    // work's memory: what follows only needs the copy.
    nb_facet_sides = {};
    // From here on, background, solid, facets and info refer to freed memory and must not be used.
    owned_background.reset();
    const auto diagonal = options.box.diagonal();
    // For example, a 10 x 10 x 10 box gives length ≈ 17.32, so vertices may move by about 1.7e-8.
    const double length = std::sqrt(diagonal.value(0) * diagonal.value(0) +
                                    diagonal.value(1) * diagonal.value(1) +
                                    diagonal.value(2) * diagonal.value(2));
    const auto repair_start = std::chrono::steady_clock::now();
    result.report = detail::remove_slivers(mesh, {1e-9 * length, std::move(fixed)});
    const std::chrono::duration<double> repair_time =
        std::chrono::steady_clock::now() - repair_start;

    // The solid is rebuilt from the repaired points and tetrahedra. Each vector is released as
    // soon as the builder has taken it, while facet_tags and regions are still needed below.
    result.solid = TetrahedralSolid<3>::create();
    auto builder = TetrahedralSolidBuilder<3>::create(*result.solid);
    builder->create_vertices(static_cast<index_t>(mesh.points.size()));
    for (index_t v = 0; v < mesh.points.size(); ++v)
        builder->set_point(v, mesh.points[v]);
    mesh.points = {};
    builder->create_tetrahedra(mesh.tetrahedra);
    mesh.tetrahedra = {};
    tagged.solid = result.solid.get();
    tagged.tetrahedron_blocks = std::move(mesh.regions);
    const auto& new_facets = result.solid->facets();
    tagged.facet_tagsets.assign(new_facets.nb_facets(), NO_ID);
    // Facets of the rebuilt solid whose sorted vertex triple was never tagged keep NO_ID.
    for (index_t facet = 0; facet < new_facets.nb_facets(); ++facet) {
        std::array<index_t, 3> sorted = new_facets.facet_vertices(facet);
        std::sort(sorted.begin(), sorted.end());
        const auto found = mesh.facet_tags.find(sorted);
        if (found != mesh.facet_tags.end())
            tagged.facet_tagsets[facet] = found->second;
    }
    // total includes the copy, the repair and the rebuild, while repair_time covers remove_slivers
    // alone.
    const std::chrono::duration<double> total = std::chrono::steady_clock::now() - start;
    Logger::info("Removing flat and inverted tetrahedra: ", result.report.nb_bad_before,
                 " found, ", result.report.nb_collapses, " edge collapses and ",
                 result.report.nb_flips, " flips, ", result.report.nb_relocations,
                 " inner vertices moved, ", result.report.nb_refills, " balls refilled, ",
                 result.report.nb_remaining, " left; ", repair_time.count(),
                 " s, with the mesh copied and rebuilt ", total.count(), " s (cpu ",
                 double(std::clock() - start_cpu) / CLOCKS_PER_SEC, " s)");
    return result;
}

// ModelPoints: the points of the background vertices and of the topology's
// extra midpoints, kept once the background mesh is released.
class ModelPoints {
public:
    // The background points are copied, but extra_points_ refers to topology.extra_points, so the
    // topology must outlive this object.
    ModelPoints(const TetrahedralSolid<3>& solid, const detail::BRepTopology& topology)
        : extra_points_(topology.extra_points) {
        background_points_.reserve(solid.nb_vertices());
        for (index_t v = 0; v < solid.nb_vertices(); ++v)
            background_points_.push_back(solid.point(v));
    }
    // An index past the background vertices selects an extra point. For example, with 100
    // background vertices, vertex 103 reads extra_points_[3]. There is no bounds check.
    const Point<3>& operator()(index_t vertex) const {
        return vertex < background_points_.size()
                   ? background_points_[vertex]
                   : extra_points_[vertex - background_points_.size()];
    }

private:
    std::vector<Point<3>> background_points_;
    const std::vector<Point<3>>& extra_points_;
};

// NewModel: the model being assembled and the uuids of its components, in
// the order of the topology they are made from.
struct NewModel {
    // The vectors follow topology order: blocks[r] is region r, surfaces[p] is patch p, and
    // lines[l] is line l.
    BRep brep;
    ModelMappings mappings;
    std::vector<uuid> blocks;
    std::vector<uuid> surfaces;
    std::vector<uuid> lines;
    std::vector<uuid> corners;
};

}  // namespace

struct BRepExplicitModeler::Impl {
    BoundingBox<3> box;
    // Passed to build_solid as the cap on the background mesh; set_maximum_nb_tetrahedra keeps it
    // at 6 or more.
    index_t maximum_nb_tetrahedra{100000};
    uuid box_boundary;
    // These ids tag hull facets on each box side, indexed 2 * axis + end as box_side returns.
    // mapping_source maps every one of them to box_boundary.
    std::array<uuid, 6> box_sides;
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> surfaces;
    // Every surface id added by either method, kept to reject duplicates.
    absl::flat_hash_set<uuid> surface_ids;
    // model_surfaces: the surfaces that come from added models.
    absl::flat_hash_set<uuid> model_surfaces;
    // Names of the surfaces and blocks of added models, used only when a new component has a
    // single source.
    absl::flat_hash_map<uuid, std::string> names;
    std::vector<InputBlock> blocks;
    std::vector<InputLine> lines;
    std::vector<InputCorner> corners;

    // Surfaces from add_triangulated_surface do not enlarge the box; only surfaces of added models
    // do.
    BoundingBox<3> background_box() const {
        BoundingBox<3> result = box;
        for (const auto& surface : surfaces) {
            if (model_surfaces.contains(surface->id()))
                result.add_box(surface->bounding_box());
        }
        return result;
    }

    // metric: cells as long as the median spacing of the surfaces' vertices,
    // and at most a tenth of the box's longest side, so that a coarse model
    // still gets blocks meshed finer than its own outline.
    Metric<3> metric(const BoundingBox<3>& covered) const {
        // For example, a 20 x 5 x 5 box gives length 2 before the spacing of the surface vertices
        // is considered.
        const auto diagonal = covered.diagonal();
        double length =
            std::max({diagonal.value(0), diagonal.value(1), diagonal.value(2)}) /
            cells_along_longest_side;
        ModelerMetric<3> modeler;
        BoundingBox<3> points_box;
        for (const auto& surface : surfaces) {
            for (index_t v = 0; v < surface->nb_vertices(); ++v) {
                modeler.add_point(surface->point(v));
                points_box.add_point(surface->point(v));
            }
        }
        // With no surface points, or with all of them at one spot, there is no spacing to measure,
        // so the box-based length stands.
        if (!points_box.is_empty() && points_box.min() != points_box.max())
            length = std::min(length, modeler.build().target_length());
        return Metric<3>{covered, length};
    }

    std::unique_ptr<detail::BackgroundSolid> background() const {
        const BoundingBox<3> covered = background_box();
        if (covered.is_empty()) {
            throw QuarzelException(
                "[BRepExplicitModeler::build] The box is empty and no model was added.");
        }
        auto background = std::make_unique<detail::BackgroundSolid>(
            build_solid(covered, metric(covered), maximum_nb_tetrahedra));
        {
            detail::BackgroundSolidInserter inserter{*background};
            for (const auto& surface : surfaces)
                inserter.insert_surface(*surface);
        }
        detail::BackgroundSolidPainter painter{*background};
        for (const auto& block : blocks)
            painter.paint_volume(block.id, block.walls, {});
        return background;
    }

    void name_after_single_source(const std::vector<uuid>& sources, const uuid& component,
                                  void (BRepBuilder::*set_name)(const uuid&, std::string),
                                  BRepBuilder& builder) const {
        // A component made from several sources, or from none, stays unnamed, as does one whose
        // source has an empty or unknown name.
        if (sources.size() != 1)
            return;
        const auto found = names.find(sources.front());
        if (found != names.end() && !found->second.empty())
            (builder.*set_name)(component, found->second);
    }

    void add_blocks(const detail::BRepTopology& topology, const ModelPoints& points,
                    NewModel& model) const {
        // One block is created per topology region, in order. Mesh vertices are local to the
        // region, and points maps them back to coordinates.
        BRepBuilder builder{model.brep};
        auto& mapping = model.mappings.mapping(Block<3>::component_type_static());
        for (const auto& region : topology.regions) {
            const uuid id = builder.add_block();
            model.blocks.push_back(id);
            auto mesh = TetrahedralSolid<3>::create();
            auto mesh_builder = TetrahedralSolidBuilder<3>::create(*mesh);
            for (const index_t vertex : region.mesh.vertices)
                mesh_builder->create_point(points(vertex));
            mesh_builder->create_tetrahedra(region.mesh.elements);
            mesh_builder->compute_polyhedron_adjacencies();
            // Adjacencies listed in no_adjacency are removed after being computed, so those
            // tetrahedron facets are not joined to their neighbours.
            for (const auto& [tetrahedron, facet] : region.mesh.no_adjacency)
                mesh_builder->unset_polyhedron_adjacent({tetrahedron, facet});
            builder.update_block_mesh(id, std::move(mesh));
            std::vector<uuid> sources(region.blocks.begin(), region.blocks.end());
            // Every input block that covers the region is mapped to this new block.
            for (const auto& source : sources)
                mapping.map(source, id);
            name_after_single_source(sources, id, &BRepBuilder::set_block_name, builder);
        }
    }

    // The returned reference is either a member or the argument itself, so tag must outlive its
    // use.
    const uuid& mapping_source(const uuid& tag) const {
        for (const auto& side : box_sides) {
            if (side == tag)
                return box_boundary;
        }
        return tag;
    }

    void add_surfaces(const detail::BRepTopology& topology, const ModelPoints& points,
                      NewModel& model) const {
        BRepBuilder builder{model.brep};
        auto& mapping = model.mappings.mapping(Surface<3>::component_type_static());
        // This must run after add_blocks, because patch regions index model.blocks.
        for (const auto& patch : topology.patches) {
            const uuid id = builder.add_surface();
            model.surfaces.push_back(id);
            auto mesh = TriangulatedSurface<3>::create();
            auto mesh_builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
            for (const index_t vertex : patch.mesh.vertices)
                mesh_builder->create_point(points(vertex));
            mesh_builder->create_triangles(patch.mesh.elements);
            mesh_builder->compute_polygon_adjacencies();
            for (const auto& [triangle, edge] : patch.mesh.no_adjacency)
                mesh_builder->unset_polygon_adjacent({triangle, edge});
            builder.update_surface_mesh(id, std::move(mesh));
            std::vector<uuid> sources;
            // Duplicate sources are dropped, so a patch tagged with two box sides maps
            // box_boundary only once.
            for (const auto& tag : patch.tags) {
                const uuid& source = mapping_source(tag);
                if (std::find(sources.begin(), sources.end(), source) == sources.end())
                    sources.push_back(source);
            }
            for (const auto& source : sources)
                mapping.map(source, id);
            name_after_single_source(sources, id, &BRepBuilder::set_surface_name,
                                     builder);
            const auto [low, high] = patch.regions;
            // Equal regions mean the surface lies inside that block. Otherwise it bounds each side
            // that has a block: for example, low = 2 and high = NO_ID make it a boundary of block
            // 2 only.
            if (low == high) {
                builder.add_surface_block_internal_relationship(id, model.blocks[low]);
            } else {
                for (const index_t region : {low, high}) {
                    if (region != NO_ID) {
                        builder.add_surface_block_boundary_relationship(
                            id, model.blocks[region]);
                    }
                }
            }
        }
    }

    // input_line_of: the input line the new line runs along, NO_ID for none.
    // The surfaces of the added models around both must match; among input
    // lines that match alike, the nearest to the line's first edge wins.
    index_t input_line_of(const detail::BRepTopology& topology,
                          const detail::BRepTopology::Line& line,
                          const ModelPoints& points) const {
        absl::flat_hash_map<uuid, index_t> signature;
        // Counts per model surface are summed and capped at 2. For example, a surface met with
        // count 1 through two patches reaches 2, the value add_brep gives an embedding surface.
        for (const auto& [patch, count] : line.patches) {
            for (const auto& tag : topology.patches[patch].tags) {
                if (model_surfaces.contains(tag))
                    signature[tag] = std::min<index_t>(2, signature[tag] + count);
            }
        }
        // A line touching only box sides or surfaces from add_triangulated_surface matches no
        // input line.
        if (signature.empty())
            return NO_ID;
        // The midpoint of the line's first edge is measured against each candidate's segments.
        const Point<3> middle =
            (points(line.vertices[0]) + points(line.vertices[1])) * 0.5;
        index_t best = NO_ID;
        double best_distance = std::numeric_limits<double>::infinity();
        for (index_t l = 0; l < lines.size(); ++l) {
            // Signatures must be equal in both keys and counts.
            if (lines[l].signature != signature)
                continue;
            double distance = std::numeric_limits<double>::infinity();
            for (const auto& segment : lines[l].segments) {
                distance =
                    std::min(distance, std::get<0>(point_segment_distance(
                                           middle, Segment<3>{segment[0], segment[1]})));
            }
            // The first match is taken even at infinite distance (an input line with no edges).
            // Ties keep the earlier input line because the comparison is strict.
            if (best == NO_ID || distance < best_distance) {
                best = l;
                best_distance = distance;
            }
        }
        return best;
    }

    void add_lines_and_corners(const detail::BRepTopology& topology,
                               const ModelPoints& points, NewModel& model) const {
        BRepBuilder builder{model.brep};
        auto& corner_mapping = model.mappings.mapping(Corner<3>::component_type_static());
        auto& line_mapping = model.mappings.mapping(Line<3>::component_type_static());
        // Several input corners at the same exact point all map to the one new corner there.
        absl::flat_hash_map<std::array<double, 3>, std::vector<uuid>> input_corners;
        for (const auto& corner : corners)
            input_corners[key_of(corner.point)].push_back(corner.id);
        absl::flat_hash_map<index_t, index_t> corner_index;
        // corner_index maps a background vertex to its position in model.corners.
        for (const index_t vertex : topology.corners) {
            const uuid id = builder.add_corner();
            corner_index.emplace(vertex, static_cast<index_t>(model.corners.size()));
            model.corners.push_back(id);
            auto mesh = PointSet<3>::create();
            PointSetBuilder<3>::create(*mesh)->create_point(points(vertex));
            builder.update_corner_mesh(id, std::move(mesh));
            // Only an exact coordinate match maps a corner; the repair keeps vertices on corner
            // points fixed, so these points stay unchanged.
            const auto found = input_corners.find(key_of(points(vertex)));
            if (found != input_corners.end()) {
                for (const auto& source : found->second)
                    corner_mapping.map(source, id);
            }
        }

        // Per corner: the surface all its lines lie inside and the block all
        // its lines lie inside (NO_ID for none, unset until a line is seen).
        constexpr index_t unset = NO_ID - 1;
        std::vector<index_t> corner_surface(model.corners.size(), unset);
        std::vector<index_t> corner_block(model.corners.size(), unset);
        auto narrow = [&](index_t& current, index_t value) {
            current = (current == unset || current == value) ? value : NO_ID;
        };
        for (const auto& line : topology.lines) {
            const uuid id = builder.add_line();
            model.lines.push_back(id);
            builder.update_line_mesh(id, line_mesh(line, points));
            const bool closed = line.vertices.front() == line.vertices.back();
            // inside_surface: the one surface the line lies inside while
            // bounding no other, NO_ID else.
            index_t inside_surface = unset;
            index_t inside_block = unset;
            // A count of 2 or more means the line lies inside the patch; any bounding patch means
            // the line cannot be inside a single surface.
            for (const auto& [patch, count] : line.patches) {
                const auto& surface_id = model.surfaces[patch];
                if (count >= 2) {
                    builder.add_line_surface_internal_relationship(id, surface_id);
                    narrow(inside_surface, patch);
                } else {
                    builder.add_line_surface_boundary_relationship(id, surface_id);
                    inside_surface = NO_ID;
                }
                const auto& regions = topology.patches[patch].regions;
                // A patch with the same block on both sides contributes that block; a patch
                // between two blocks gives NO_ID.
                narrow(inside_block, regions[0] == regions[1] ? regions[0] : NO_ID);
            }
            // A line with no patches leaves inside_block unset and gets no block relationship.
            if (inside_block != NO_ID && inside_block != unset) {
                builder.add_line_block_internal_relationship(id,
                                                             model.blocks[inside_block]);
            }
            // A closed line has one corner at both ends, so it is handled once. corner_index.at
            // throws if an end is not a topology corner.
            for (const index_t end : {line.vertices.front(), line.vertices.back()}) {
                const index_t corner = corner_index.at(end);
                builder.add_corner_line_boundary_relationship(model.corners[corner], id);
                narrow(corner_surface[corner], inside_surface);
                narrow(corner_block[corner], inside_block);
                if (closed)
                    break;
            }
            // This runs after the line's relationships are set; the line is mapped only when a
            // matching input line exists.
            const index_t source = input_line_of(topology, line, points);
            if (source != NO_ID)
                line_mapping.map(lines[source].id, id);
        }
        // A corner is inside a surface or block only when every line at it narrowed to that same
        // one.
        for (index_t corner = 0; corner < model.corners.size(); ++corner) {
            const index_t surface = corner_surface[corner];
            if (surface != NO_ID && surface != unset) {
                builder.add_corner_surface_internal_relationship(model.corners[corner],
                                                                 model.surfaces[surface]);
            }
            const index_t block = corner_block[corner];
            if (block != NO_ID && block != unset) {
                builder.add_corner_block_internal_relationship(model.corners[corner],
                                                               model.blocks[block]);
            }
        }
    }

    static std::unique_ptr<EdgedCurve<3>> line_mesh(
        const detail::BRepTopology::Line& line, const ModelPoints& points) {
        auto curve = EdgedCurve<3>::create();
        auto builder = EdgedCurveBuilder<3>::create(*curve);
        const bool closed = line.vertices.front() == line.vertices.back();
        // A closed line repeats its first vertex at the end, and that copy is dropped. For
        // example, [a, b, c, a] gives 3 points and edges 0-1, 1-2, 2-0. An open [a, b, c] gives
        // edges 0-1 and 1-2, since the modulo then changes nothing.
        const auto nb_vertices =
            static_cast<index_t>(line.vertices.size()) - (closed ? 1 : 0);
        for (index_t v = 0; v < nb_vertices; ++v)
            builder->create_point(points(line.vertices[v]));
        for (index_t v = 0; v + 1 < line.vertices.size(); ++v)
            builder->create_edge(v, (v + 1) % nb_vertices);
        return curve;
    }

    // tie_unique_vertices: one unique vertex per background vertex used,
    // numbered by first use over corners, lines, surfaces, then blocks.
    static void tie_unique_vertices(const detail::BRepTopology& topology,
                                    NewModel& model) {
        BRepBuilder builder{model.brep};
        // Background vertex indices are dense: extra midpoints follow them.
        std::vector<index_t> unique_of(
            topology.nb_background_vertices + topology.extra_points.size(), NO_ID);
        auto tie = [&](const uuid& component, index_t mesh_vertex, index_t vertex) {
            // at() throws for a vertex beyond the background and extra points. A unique vertex is
            // created only on the first use of its vertex.
            index_t& unique = unique_of.at(vertex);
            if (unique == NO_ID)
                unique = builder.create_unique_vertices(1);
            builder.set_unique_vertex({component, mesh_vertex}, unique);
        };
        for (index_t c = 0; c < topology.corners.size(); ++c)
            tie(model.corners[c], 0, topology.corners[c]);
        for (index_t l = 0; l < topology.lines.size(); ++l) {
            const auto& vertices = topology.lines[l].vertices;
            const bool closed = vertices.front() == vertices.back();
            // The repeated end of a closed line is skipped, matching the points line_mesh created.
            for (index_t v = 0; v + (closed ? 1 : 0) < vertices.size(); ++v)
                tie(model.lines[l], v, vertices[v]);
        }
        for (index_t p = 0; p < topology.patches.size(); ++p) {
            const auto& vertices = topology.patches[p].mesh.vertices;
            for (index_t v = 0; v < vertices.size(); ++v)
                tie(model.surfaces[p], v, vertices[v]);
        }
        for (index_t r = 0; r < topology.regions.size(); ++r) {
            const auto& vertices = topology.regions[r].mesh.vertices;
            for (index_t v = 0; v < vertices.size(); ++v)
                tie(model.blocks[r], v, vertices[v]);
        }
    }
};

BRepExplicitModeler::BRepExplicitModeler(const BoundingBox<3>& box)
    : impl_(std::make_unique<Impl>()) {
    // An empty box is accepted, since added models can then give the extent; a non-empty box must
    // be finite.
    if (!box.is_empty() && (!is_finite(box.min()) || !is_finite(box.max()))) {
        throw QuarzelException(
            "[BRepExplicitModeler::BRepExplicitModeler] The box must be finite.");
    }
    impl_->box = box;
}

BRepExplicitModeler::~BRepExplicitModeler() = default;

void BRepExplicitModeler::add_brep(const BRep& brep) {
    // Every surface is checked before any state changes, so a throw leaves this model entirely
    // unrecorded.
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> surfaces;
    absl::flat_hash_set<uuid> ids;
    for (const auto& surface : brep.surfaces()) {
        // Duplicates are checked both against earlier additions and within this model, before
        // empty surfaces are skipped.
        if (impl_->surface_ids.contains(surface.id()) ||
            !ids.insert(surface.id()).second) {
            throw QuarzelException("[BRepExplicitModeler::add_brep] Surface ",
                                   surface.id().string(), " was already added.");
        }
        if (surface.mesh().nb_polygons() == 0)
            continue;
        const auto* triangles =
            dynamic_cast<const TriangulatedSurface<3>*>(&surface.mesh());
        if (triangles == nullptr) {
            throw QuarzelException("[BRepExplicitModeler::add_brep] The mesh of surface ",
                                   surface.id().string(), " is not triangulated.");
        }
        check_finite_points(*triangles, "add_brep");
        surfaces.push_back(triangles->clone());
    }

    // The checked surfaces are committed only after every one of them has passed validation.
    for (auto& surface : surfaces) {
        impl_->surface_ids.insert(surface->id());
        impl_->model_surfaces.insert(surface->id());
        impl_->surfaces.push_back(std::move(surface));
    }
    // Names are recorded for every surface, including those without polygons.
    for (const auto& surface : brep.surfaces())
        impl_->names[surface.id()] = std::string{surface.name()};
    // Only meshed surfaces enclose anything; a block with none is left out.
    for (const auto& block : brep.blocks()) {
        InputBlock input{block.id(), {}};
        for (const auto& surface : brep.boundaries(block)) {
            if (surface.mesh().nb_polygons() > 0)
                input.walls.push_back(surface.id());
        }
        for (const auto& surface : brep.internal_surfaces(block)) {
            if (surface.mesh().nb_polygons() > 0)
                input.walls.push_back(surface.id());
        }
        if (!input.walls.empty())
            impl_->blocks.push_back(std::move(input));
        impl_->names[block.id()] = std::string{block.name()};
    }
    for (const auto& line : brep.lines()) {
        // An embedding surface overrides an incidence of the same surface, so the embedding value
        // 2 wins.
        InputLine input{line.id(), {}, {}};
        for (const auto& surface : brep.incidences(line))
            input.signature[surface.id()] = 1;
        for (const auto& surface : brep.embedding_surfaces(line))
            input.signature[surface.id()] = 2;
        const auto& mesh = line.mesh();
        for (index_t e = 0; e < mesh.nb_edges(); ++e) {
            input.segments.push_back({mesh.point(mesh.edge_vertex({e, 0})),
                                      mesh.point(mesh.edge_vertex({e, 1}))});
        }
        impl_->lines.push_back(std::move(input));
    }
    for (const auto& corner : brep.corners()) {
        // Corners with no vertex or with a non-finite point are ignored.
        if (corner.mesh().nb_vertices() > 0 && is_finite(corner.mesh().point(0)))
            impl_->corners.push_back({corner.id(), corner.mesh().point(0)});
    }
}

void BRepExplicitModeler::add_triangulated_surface(
    const TriangulatedSurface<3>& surface) {
    // Such surfaces are not model surfaces: they neither enlarge the background box nor enter line
    // signatures, and they get no name.
    if (impl_->surface_ids.contains(surface.id())) {
        throw QuarzelException("[BRepExplicitModeler::add_triangulated_surface] Surface ",
                               surface.id().string(), " was already added.");
    }
    check_finite_points(surface, "add_triangulated_surface");
    impl_->surface_ids.insert(surface.id());
    impl_->surfaces.push_back(surface.clone());
}

void BRepExplicitModeler::set_maximum_nb_tetrahedra(index_t maximum) {
    if (maximum < 6) {
        throw QuarzelException(
            "[BRepExplicitModeler::set_maximum_nb_tetrahedra] The background mesh needs "
            "at least 6 tetrahedra.");
    }
    impl_->maximum_nb_tetrahedra = maximum;
}

const uuid& BRepExplicitModeler::box_boundary_id() const {
    return impl_->box_boundary;
}

std::tuple<BRep, ModelMappings> BRepExplicitModeler::build() const {
    auto background = impl_->background();
    detail::BRepTopologyOptions options;
    // Painting counts as defining the domain only when an added model had a block with meshed
    // walls.
    options.domain_is_painted = !impl_->blocks.empty();
    options.box = impl_->background_box();
    options.box_side_ids = impl_->box_sides;
    for (const auto& corner : impl_->corners)
        options.corner_points.insert(key_of(corner.point));
    // The background is handed over and freed inside repaired_solid once its copy is made.
    RepairedSolid repaired = repaired_solid(std::move(background), options);
    const detail::BRepTopology topology =
        detail::compute_brep_topology(repaired.tagged, options);
    // The points are copied before repaired is cleared, which frees the rebuilt solid. topology,
    // declared earlier, outlives points and its extra_points reference.
    const ModelPoints points{*repaired.solid, topology};
    repaired = {};
    NewModel model;
    // Every mapping exists before any is filled: the table holding them
    // moves its entries when it grows, which would leave references dangling.
    for (const auto& type :
         {Corner<3>::component_type_static(), Line<3>::component_type_static(),
          Surface<3>::component_type_static(), Block<3>::component_type_static()})
        model.mappings.mapping(type);
    // These calls must run in this order: surfaces index blocks, lines and corners index surfaces
    // and blocks, and the unique vertices need every component.
    impl_->add_blocks(topology, points, model);
    impl_->add_surfaces(topology, points, model);
    impl_->add_lines_and_corners(topology, points, model);
    Impl::tie_unique_vertices(topology, model);
    return {std::move(model.brep), std::move(model.mappings)};
}

}  // namespace lithra
