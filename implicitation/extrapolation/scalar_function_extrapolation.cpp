/*
 * Fills the listed vertices of an existing double vertex attribute from the other vertices'
 * values, on a solid mesh, a surface mesh or a light regular grid. Each public entry point fetches
 * the attribute and wraps its mesh in a MeshAccess, which supplies vertex neighbours and edge
 * lengths. extrapolate_on_mesh_vertices checks every index before any write, then marks the listed
 * vertices as unvalued. extrapolate_regions then handles one connected group of listed vertices at
 * a time, in three steps: a breadth-first walk, a shortest-path pass and a blend. Each region's
 * results count as valued for later regions, and an undo log lets a failure restore every written
 * value.
 */
#include "implicitation/extrapolation/scalar_function_extrapolation.h"

#include <limits>
#include <queue>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {
namespace {

// Per-vertex record inside one region. distance is the shortest edge-path length from a seed,
// where max means not yet reached, and source is that path's seed, NO_ID until reached. neighbours
// is cached so the mesh is queried once per vertex.
template <std::size_t inline_size>
struct PropagationInfo {
    double distance{std::numeric_limits<double>::max()};
    index_t source{NO_ID};
    absl::InlinedVector<index_t, inline_size> neighbours;
};

// The operations the propagation needs from one kind of mesh.
template <typename Mesh, index_t dimension, std::size_t inline_size>
struct MeshAccess {
    // Inline neighbour capacity before the vector allocates: 20 for solids, 10 for surfaces, and 2
    // * dimension for grids.
    static constexpr std::size_t neighbours_inline_size = inline_size;
    const Mesh& mesh;

    absl::InlinedVector<index_t, inline_size> neighbours(index_t vertex) const {
        const auto around = mesh.vertices_around_vertex(vertex);
        return {around.begin(), around.end()};
    }
    double distance(index_t a, index_t b) const {
        // Straight-line distance between a and b. It serves both as the edge length in path sums
        // and as the blend's inverse weight.
        return Vector<dimension>{mesh.point(a), mesh.point(b)}.length();
    }
};

// One bit per vertex, where a set bit means the vertex holds a usable value.
class ValuedFlags {
public:
    // All bits start set, so only the vertices cleared later count as unvalued. For example, nb =
    // 70 gives (70 + 63) / 64 = 2 words, and bits past 69 are never read.
    explicit ValuedFlags(index_t nb) : bits_((nb + 63) / 64, ~std::uint64_t{0}) {}
    bool is_valued(index_t v) const { return (bits_[v / 64] >> (v % 64)) & 1; }
    void set(index_t v) { bits_[v / 64] |= std::uint64_t{1} << (v % 64); }
    void clear(index_t v) { bits_[v / 64] &= ~(std::uint64_t{1} << (v % 64)); }

private:
    std::vector<std::uint64_t> bits_;
};

// extrapolate_regions fills region after region; the old value of every
// vertex it writes goes to undo first.
template <typename Access>
void extrapolate_regions(const Access& access, ValuedFlags& valued,
                         absl::Span<double> values, absl::Span<const index_t> vertices,
                         std::vector<std::pair<index_t, double>>& undo) {
    constexpr std::size_t inline_size = Access::neighbours_inline_size;
    using Info = PropagationInfo<inline_size>;
    std::vector<index_t> written;
    // A target is skipped when it is already valued, either because an earlier region filled it or
    // because it repeats an earlier entry.
    for (const index_t target : vertices) {
        if (valued.is_valued(target))
            continue;

        absl::flat_hash_map<index_t, Info> region;
        // Seeds start at distance 0 with themselves as source, and every other vertex keeps the
        // unreached defaults.
        auto make_record = [&](index_t vertex) -> Info& {
            Info& info = region[vertex];
            info.neighbours = access.neighbours(vertex);
            if (valued.is_valued(vertex)) {
                info.distance = 0;
                info.source = vertex;
            }
            return info;
        };

        // Region walk: the region's vertices, and its seeds (not expanded).
        using QueueEntry = std::pair<double, index_t>;
        std::priority_queue<QueueEntry, std::vector<QueueEntry>, std::greater<QueueEntry>>
            by_distance;
        // walk doubles as the breadth-first queue, read through head while it grows. Only unvalued
        // vertices are pushed, so the walk stops at seeds.
        std::vector<index_t> walk{target};
        make_record(target);
        for (std::size_t head = 0; head < walk.size(); ++head) {
            // The neighbours are copied on purpose: make_record inserts into the flat_hash_map,
            // and a rehash would invalidate a reference into it.
            const auto neighbours = region.at(walk[head]).neighbours;
            for (const index_t neighbour : neighbours) {
                if (region.contains(neighbour))
                    continue;
                make_record(neighbour);
                if (valued.is_valued(neighbour)) {
                    by_distance.emplace(0.0, neighbour);
                } else {
                    walk.push_back(neighbour);
                }
            }
        }

        // Shortest edge paths from the seeds through the region.
        while (!by_distance.empty()) {
            // This is Dijkstra with lazy deletion. Outdated entries stay in the queue and are
            // dropped when popped.
            const auto [distance, vertex] = by_distance.top();
            by_distance.pop();
            const Info& from = region.at(vertex);
            if (distance > from.distance)
                continue;  // a stale entry
            for (const index_t neighbour : from.neighbours) {
                // Seeds are never relaxed, so their distance stays 0 and their source stays
                // themselves.
                if (valued.is_valued(neighbour))
                    continue;
                auto to = region.find(neighbour);
                if (to == region.end())
                    continue;  // another region's vertex, next to a seed
                const double candidate =
                    from.distance + access.distance(vertex, neighbour);
                Info& info = to->second;
                // On an equal distance only the source changes, and nothing is queued. For
                // example, a vertex at 2.0 from source 7 reached again at 2.0 from source 3 takes
                // source 3.
                if (candidate < info.distance ||
                    (candidate == info.distance && from.source < info.source)) {
                    const bool shorter = candidate < info.distance;
                    info.distance = candidate;
                    info.source = from.source;
                    if (shorter)
                        by_distance.emplace(candidate, neighbour);
                }
            }
        }

        // Inverse-distance blend of each vertex's source and the source's
        // valued neighbours; nothing written here is read in this region.
        written.clear();
        // Map order is unspecified but harmless here. Each blend reads only the source and its
        // valued neighbours, and this region's vertices are marked valued only after the loop.
        for (const auto& entry : region) {
            const index_t vertex = entry.first;
            if (valued.is_valued(vertex))
                continue;
            const index_t source = entry.second.source;
            // NO_ID means the walk found no seed. The exception is rethrown after the caller
            // restores earlier regions.
            if (source == NO_ID) {
                throw QuarzelException(
                    "[extrapolate_on_mesh_vertices] Cannot extrapolate on vertex ",
                    vertex, ": no vertex with a value can be reached from it.");
            }
            // The old value is logged before the write, so the restore covers every value changed.
            undo.emplace_back(vertex, values[vertex]);
            const double to_source = access.distance(vertex, source);
            // A target lying on its source copies the source's value instead of dividing by zero.
            if (to_source == 0) {
                values[vertex] = values[source];
                written.push_back(vertex);
                continue;
            }
            // Worked example: source value 2 at distance 1, valued neighbours value 1 at 2 and
            // value 2 at √2. sum = 2 + 0.5 + 1.414 = 3.914 and weight = 1 + 0.5 + 0.707 = 2.207,
            // giving about 1.774.
            double weight = 1.0 / to_source;
            double sum = weight * values[source];
            bool coincident = false;
            // The source is a seed of this region, so its record exists. Its valued neighbours
            // include vertices filled by earlier regions.
            for (const index_t neighbour : region.at(source).neighbours) {
                if (!valued.is_valued(neighbour))
                    continue;
                const double to_neighbour = access.distance(vertex, neighbour);
                // A coincident valued neighbour's value replaces the blend, and the partial sum is
                // discarded.
                if (to_neighbour == 0) {
                    values[vertex] = values[neighbour];
                    coincident = true;
                    break;
                }
                sum += values[neighbour] / to_neighbour;
                weight += 1.0 / to_neighbour;
            }
            if (!coincident)
                values[vertex] = sum / weight;
            written.push_back(vertex);
        }
        // Flags are set after the whole region so that later regions use these vertices as seeds.
        for (const index_t vertex : written)
            valued.set(vertex);
    }
}

template <typename Access>
void extrapolate_on_mesh_vertices(const Access& access,
                                  VariableAttribute<double>& attribute,
                                  absl::Span<const index_t> vertices) {
    const index_t nb = attribute.nb_elements();
    ValuedFlags valued(nb);
    for (const index_t vertex : vertices) {
        // All indices are validated before anything is written, so an out-of-range entry leaves
        // the attribute untouched.
        if (vertex >= nb) {
            throw QuarzelException(
                "[extrapolate_on_mesh_vertices] Cannot extrapolate on vertex ", vertex,
                ": id is larger than number of vertices in the mesh.");
        }
        // Clearing a repeated index again has no further effect.
        valued.clear(vertex);
    }
    // A failing region restores what earlier regions wrote: a failed call
    // changes nothing.
    const auto values = attribute.modifiable_values();
    std::vector<std::pair<index_t, double>> undo;
    try {
        extrapolate_regions(access, valued, values, vertices, undo);
    } catch (...) {
        // Replaying the log backwards leaves each vertex with the value it had before the call.
        for (auto entry = undo.rbegin(); entry != undo.rend(); ++entry) {
            values[entry->first] = entry->second;
        }
        throw;
    }
}

// Existence is checked first, so find_or_create_attribute only fetches and never creates here.
// function names the caller in the error message.
std::shared_ptr<VariableAttribute<double>> existing_attribute(AttributeManager& manager,
                                                              absl::string_view name,
                                                              const char* function) {
    if (!manager.attribute_exists(name)) {
        throw QuarzelException(
            "[", function,
            "] Cannot extrapolate scalar function values: attribute does "
            "not exist.");
    }
    return manager.find_or_create_attribute<VariableAttribute, double>(name, 0.0,
                                                                       {false, true});
}

}  // namespace

void extrapolate_solid_mesh_scalar_function(const SolidMesh<3>& mesh,
                                            absl::string_view attribute_name,
                                            absl::Span<const index_t> vertices) {
    auto attribute = existing_attribute(mesh.vertex_attribute_manager(), attribute_name,
                                        "extrapolate_solid_mesh_scalar_function");
    extrapolate_on_mesh_vertices(MeshAccess<SolidMesh<3>, 3, 20>{mesh}, *attribute,
                                 vertices);
}

template <index_t dimension>
void extrapolate_surface_mesh_scalar_function(const SurfaceMesh<dimension>& mesh,
                                              absl::string_view attribute_name,
                                              absl::Span<const index_t> vertices) {
    auto attribute = existing_attribute(mesh.vertex_attribute_manager(), attribute_name,
                                        "extrapolate_surface_mesh_scalar_function");
    extrapolate_on_mesh_vertices(MeshAccess<SurfaceMesh<dimension>, dimension, 10>{mesh},
                                 *attribute, vertices);
}

template <index_t dimension>
void extrapolate_light_regular_grid_scalar_function(
    const LightRegularGrid<dimension>& grid, absl::string_view attribute_name,
    absl::Span<const index_t> vertices) {
    auto attribute =
        existing_attribute(grid.grid_vertex_attribute_manager(), attribute_name,
                           "extrapolate_light_regular_grid_scalar_function");
    // Inline capacity matches a grid vertex's axis neighbours: 4 in 2D and 6 in 3D.
    extrapolate_on_mesh_vertices(
        MeshAccess<LightRegularGrid<dimension>, dimension, 2 * dimension>{grid},
        *attribute, vertices);
}

// Explicit instantiations make these template definitions, kept in this file, linkable for
// dimensions 2 and 3.
template void extrapolate_surface_mesh_scalar_function<2>(const SurfaceMesh<2>&,
                                                          absl::string_view,
                                                          absl::Span<const index_t>);
template void extrapolate_surface_mesh_scalar_function<3>(const SurfaceMesh<3>&,
                                                          absl::string_view,
                                                          absl::Span<const index_t>);
template void extrapolate_light_regular_grid_scalar_function<2>(
    const LightRegularGrid<2>&, absl::string_view, absl::Span<const index_t>);
template void extrapolate_light_regular_grid_scalar_function<3>(
    const LightRegularGrid<3>&, absl::string_view, absl::Span<const index_t>);

}  // namespace detail
}  // namespace lithra
