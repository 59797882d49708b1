// exact_tetrahedra.cpp: the exact kernel of the background solid. See
// exact_tetrahedra.h for the insertion scheme, candidate_search.h for the
// search of the tetrahedra each triangle may meet, surface_insertion.h for
// the files that insert a surface.
#include "platform/background/detail/exact_tetrahedra.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "platform/background/detail/exact_kernel_types.h"
#include "platform/background/detail/exact_tetrahedra_impl.h"
#include "platform/background/detail/homogeneous_point.h"
#include "platform/background/detail/surface_insertion.h"
#include "platform/basic/huge_page_allocator.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/tetrahedron.h"

namespace lithra {
namespace detail {

using exact_kernel::Cell;
using exact_kernel::CellComplex;
using exact_kernel::Face;
using exact_kernel::facet_key;
using exact_kernel::Key3;
using exact_kernel::key3;
using exact_kernel::SurfaceInsertion;

namespace {

// nearest_double: the double nearest to an exact number (ties either way),
// `approx` being an interval around it.
double nearest_double(const Interval& approx, const ExactNumber& exact) {
    // When the filtered interval is already a single double, that double is the exact value, so no
    // exact evaluation is needed.
    if (approx.inf() == approx.sup())
        return approx.inf();
    // Asks the exact number for its tight enclosing interval. Its two ends are the doubles just
    // below and just above the value unless the value is itself a double.
    const auto tight = CGAL::to_interval(exact);
    if (tight.first == tight.second)
        return tight.first;
    // Exactly halfway between the two candidate doubles; a value equal to this midpoint goes to
    // the upper end, because only a strictly smaller value picks the lower end.
    const ExactNumber middle = (ExactNumber(tight.first) + ExactNumber(tight.second)) / 2;
    return exact < middle ? tight.first : tight.second;
}

// nearest_double: the double nearest to numerator / denominator (positive
// denominator), `approx` being an interval around it; ties go up, as above.
double nearest_double(const Interval& approx, const mpz_class& numerator,
                      const mpz_class& denominator) {
    if (approx.inf() == approx.sup())
        return approx.inf();
    // If the ends of `approx` are not neighbouring doubles, the interval is too wide to decide
    // from its midpoint, so the rational is built and rounded through the exact overload above.
    if (std::nextafter(approx.inf(), approx.sup()) != approx.sup()) {
        const mpq_class exact(numerator, denominator);
        return nearest_double(approx, ExactNumber(exact.get_mpq_t()));
    }
    // Compared with the middle of two neighbouring doubles, a dyadic number.
    mpq_class middle(approx.inf());
    middle += approx.sup();
    middle /= 2;
    const mpz_class difference =
        numerator * middle.get_den() - middle.get_num() * denominator;
    // With both denominators positive, n/d minus the midpoint has the sign of n times the
    // midpoint's denominator minus the midpoint's numerator times d. For example, 3/4 against
    // midpoint 5/8 gives 3*8 - 5*4 = 4 > 0, so the upper end is returned; a zero difference also
    // returns the upper end.
    return sgn(difference) < 0 ? approx.inf() : approx.sup();
}

// rounded_point: the exact point rounded to the nearest doubles. The exact
// point is evaluated once, not coordinate by coordinate.
Point<3> rounded_point(const ExactPoint& point) {
    // The lazy point's filtered coordinates; when all three are single doubles the point is
    // already representable and is returned without exact evaluation.
    const auto& approx = CGAL::approx(point);
    if (approx.x().is_point() && approx.y().is_point() && approx.z().is_point()) {
        return Point<3>{
            {approx.x().inf() + 0.0, approx.y().inf() + 0.0, approx.z().inf() + 0.0}};
    }
    // Forces the exact evaluation once and shares it across the three coordinates.
    const auto& exact = CGAL::exact(point);
    // Adding 0.0 turns a negative zero into zero.
    return Point<3>{{nearest_double(approx.x(), exact.x()) + 0.0,
                     nearest_double(approx.y(), exact.y()) + 0.0,
                     nearest_double(approx.z(), exact.z()) + 0.0}};
}

// Rejects NaN or infinite coordinates, naming the caller in `where` and the offending vertex
// index, since an ExactPoint cannot be built from them.
void check_finite(const Point<3>& point, index_t vertex, const char* where) {
    for (local_index_t axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(point.value(axis))) {
            throw QuarzelException("[", where, "] Vertex ", vertex,
                                   " has a non-finite coordinate.");
        }
    }
}

// in_closed_triangle: the point lies in the closed triangle, decided by
// filtered predicates (no exact construction).
bool in_closed_triangle(const Kernel::Triangle_3& triangle, const ExactPoint& point) {
    const auto& a = triangle.vertex(0);
    const auto& b = triangle.vertex(1);
    const auto& c = triangle.vertex(2);
    // A point off the triangle's plane is outside; the coplanar tests below are only meaningful
    // for coplanar points of a non-degenerate triangle.
    if (CGAL::orientation(a, b, c, point) != CGAL::COPLANAR)
        return false;
    // Each call asks whether the point is on the same side of one edge as the opposite corner, or
    // on that edge; passing all three edges means inside or on the boundary.
    return CGAL::coplanar_orientation(a, b, c, point) != CGAL::NEGATIVE &&
           CGAL::coplanar_orientation(b, c, a, point) != CGAL::NEGATIVE &&
           CGAL::coplanar_orientation(c, a, b, point) != CGAL::NEGATIVE;
}

}  // namespace

// border_volume: the volume enclosed by the border facets of the mesh, from
// the divergence theorem: the sum over outward border facets (a, b, c) of the
// signed volume of (origin, a, b, c). Exact, and it costs only the border.
ExactNumber border_volume(absl::Span<const ExactPoint> p,
                          absl::Span<const std::array<index_t, 4>> tets,
                          absl::Span<const std::array<index_t, 4>> adjacency,
                          const HugePageVector<char>* dead) {
    // Starts at zero, so a mesh with no live tetrahedra or no border facets yields volume 0.
    ExactNumber volume{0};
    const ExactPoint origin(0, 0, 0);
    for (index_t t = 0; t < tets.size(); ++t) {
        // Tetrahedra flagged in `dead` are ignored; a null `dead` means every tetrahedron counts.
        if (dead != nullptr && (*dead)[t])
            continue;
        for (local_index_t f = 0; f < 4; ++f) {
            // Interior facets are skipped: their two opposite contributions would cancel anyway,
            // so only border facets are summed.
            if (adjacency[t][f] != NO_ID)
                continue;
            const auto& local = Tetrahedron::facet_vertices[f];
            const auto& tet = tets[t];
            // Facet f lists (1, 2, 3), (0, 2, 3), (0, 1, 3), (0, 1, 2): the
            // even ones face outward for a positive tetrahedron.
            const index_t a = tet[local[0]];
            // For odd facets, b and c are swapped to turn the facet outward. For example, facet 1
            // is listed as (0, 2, 3) but contributes (0, 3, 2).
            const index_t b = f % 2 == 0 ? tet[local[1]] : tet[local[2]];
            const index_t c = f % 2 == 0 ? tet[local[2]] : tet[local[1]];
            volume +=
                CGAL::exact(Kernel::Tetrahedron_3(origin, p[a], p[b], p[c]).volume());
        }
    }
    return volume;
}

// Keeps the three per-vertex arrays (homogeneous, approx, rounded) the same length; the returned
// index is valid in all of them.
index_t ExactTetrahedra::Impl::add_vertex(const ExactPoint& point) {
    const auto& rationals = CGAL::exact(point);
    homogeneous.push_back(HomogeneousPoint::from_rationals(
        rationals.x(), rationals.y(), rationals.z()));
    approx.push_back(CGAL::approx(point));
    rounded.push_back(rounded_point(point));
    // The new vertex is the last entry, so its index is the size minus one.
    return static_cast<index_t>(approx.size() - 1);
}
index_t ExactTetrahedra::Impl::add_vertex(HomogeneousPoint point) {
    // Each coordinate from one integer division: the tight interval and the
    // nearest double together.
    std::array<RoundedQuotient, 3> coordinates;
    // `valid` is cleared by round_quotient when it cannot give a tight interval and nearest double
    // directly; the loop then stops and the slower path below is taken.
    bool valid = true;
    for (local_index_t axis = 0; axis < 3 && valid; ++axis) {
        const mpz_class& c = axis == 0 ? point.x : axis == 1 ? point.y : point.z;
        coordinates[axis] = round_quotient(c, point.w, &valid);
    }
    // Fast path: the intervals and nearest doubles come straight from the integer divisions, with
    // no exact point built.
    if (valid) {
        const auto& [x, y, z] = coordinates;
        approx.emplace_back(Interval(x.inf, x.sup), Interval(y.inf, y.sup),
                            Interval(z.inf, z.sup));
        // Adding 0.0 turns a negative zero into zero.
        rounded.push_back(
            Point<3>{{x.nearest + 0.0, y.nearest + 0.0, z.nearest + 0.0}});
        // `point` is moved only after its coordinates have been read for the rounding.
        homogeneous.push_back(std::move(point));
        return static_cast<index_t>(approx.size() - 1);
    }
    // Slow path: a temporary exact point supplies a tight interval, and the nearest double is then
    // decided by comparison against the midpoint of that interval.
    auto rationals = point.rationals();
    {
        const ExactPoint exact(ExactPoint::Rep(Kernel::Exact_kernel::Point_3(
            std::move(rationals[0]), std::move(rationals[1]), std::move(rationals[2]))));
        approx.push_back(CGAL::approx(exact));
    }
    // `tight` refers into `approx` and stays valid only until the next push onto it.
    const auto& tight = approx.back();
    // Adding 0.0 turns a negative zero into zero.
    rounded.push_back(Point<3>{{nearest_double(tight.x(), point.x, point.w) + 0.0,
                                nearest_double(tight.y(), point.y, point.w) + 0.0,
                                nearest_double(tight.z(), point.z, point.w) + 0.0}});
    // Moved last because nearest_double above still reads point.x, point.y, point.z and point.w.
    homogeneous.push_back(std::move(point));
    return static_cast<index_t>(approx.size() - 1);
}

// Builds a fresh exact point from the stored homogeneous coordinates on each call, so callers
// looping over many vertices should call exact_points once.
ExactPoint ExactTetrahedra::Impl::exact_point(index_t vertex) const {
    auto rationals = homogeneous[vertex].rationals();
    return ExactPoint(ExactPoint::Rep(Kernel::Exact_kernel::Point_3(
        std::move(rationals[0]), std::move(rationals[1]), std::move(rationals[2]))));
}

// One exact point per vertex, in vertex index order, so indices into tets can index the result
// directly.
std::vector<ExactPoint> ExactTetrahedra::Impl::exact_points() const {
    std::vector<ExactPoint> points;
    points.reserve(homogeneous.size());
    for (index_t v = 0; v < homogeneous.size(); ++v)
        points.push_back(exact_point(v));
    return points;
}

// Rebuilds the whole adjacency from the vertex lists alone. A facet seen first is recorded in
// `open`; the second tetrahedron with the same key is linked to it in both directions.
void ExactTetrahedra::Impl::compute_adjacency() {
    absl::flat_hash_map<Key3, PolyhedronFacet> open;
    open.reserve(tets.size() * 2);
    adjacency.assign(tets.size(), {{NO_ID, NO_ID, NO_ID, NO_ID}});
    for (index_t t = 0; t < tets.size(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            const Key3 key = facet_key(tets[t], f);
            // Entries are never erased, so a third tetrahedron on the same facet still finds the
            // entry and can be detected.
            auto found = open.find(key);
            if (found == open.end()) {
                open.emplace(key, PolyhedronFacet{t, f});
                continue;
            }
            const PolyhedronFacet other = found->second;
            // The stored tetrahedron's slot is already set only when a second tetrahedron has
            // claimed the facet, so this is a third one.
            if (other.polyhedron_id == NO_ID ||
                adjacency[other.polyhedron_id][other.facet_id] != NO_ID) {
                throw QuarzelException(
                    "[ExactTetrahedra::initialize] A facet is shared by more than two "
                    "tetrahedra.");
            }
            adjacency[t][f] = other.polyhedron_id;
            adjacency[other.polyhedron_id][other.facet_id] = t;
        }
    }
}

// Removes dead tetrahedra and renumbers the rest densely while keeping their order. The returned
// map gives each old index its new index, or NO_ID for removed ones. For example, dead flags {0,
// 1, 0} give the map {0, NO_ID, 1}.
HugePageVector<index_t> ExactTetrahedra::Impl::compact() {
    HugePageVector<index_t> old_to_new(tets.size(), NO_ID);
    index_t nb = 0;
    for (index_t t = 0; t < tets.size(); ++t) {
        if (!dead[t])
            old_to_new[t] = nb++;
    }
    for (index_t t = 0; t < tets.size(); ++t) {
        const index_t n = old_to_new[t];
        if (n == NO_ID)
            continue;
        // The copy runs in place and forward, which works because a new index is never larger than
        // its old one.
        tets[n] = tets[t];
        block_of[n] = block_of[t];
        cell_of_tet[n] = cell_of_tet[t];
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t a = adjacency[t][f];
            // A neighbour that was removed becomes NO_ID, so survivors see a border there.
            adjacency[n][f] = a == NO_ID ? NO_ID : old_to_new[a];
        }
    }
    tets.resize(nb);
    block_of.resize(nb);
    cell_of_tet.resize(nb);
    adjacency.resize(nb);
    // After compaction no tetrahedron is dead.
    dead.assign(nb, 0);
    return old_to_new;
}

// Replaces the tetrahedra of `region` with `new_tets`, appended at the end, and relinks them. The
// old tetrahedra are only flagged dead, not removed, so compact must follow. Each new tetrahedron
// takes its blocks from the old tetrahedron given in `new_origins`.
void ExactTetrahedra::Impl::replace_tetrahedra(
    const HugePageHashSet<index_t>& region,
    const HugePageVector<std::array<index_t, 4>>& new_tets,
    const HugePageVector<index_t>& new_origins, const HugePageVector<int>& new_cells) {
    // Links: facets on the region's border keep their outside neighbour.
    exact_kernel::Key3Map<PolyhedronFacet> border;
    border.reserve(region.size());
    for (index_t t : region) {
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t other = adjacency[t][f];
            if (other == NO_ID || region.contains(other))
                continue;
            // Finds which slot of the outside neighbour points back to `t`; this relies on the
            // adjacency being symmetric.
            local_index_t back = 0;
            while (adjacency[other][back] != t)
                ++back;
            border.emplace(facet_key(tets[t], f), PolyhedronFacet{other, back});
        }
        // Flagged after its border facets are recorded; the old data stays readable, so
        // `new_origins` can still index it below.
        dead[t] = 1;
    }
    exact_kernel::Key3Map<PolyhedronFacet> open;
    open.reserve(new_tets.size());
    // New tetrahedra take indices from the current size upward, after every old (even dead) one.
    const index_t first = static_cast<index_t>(tets.size());
    for (std::size_t i = 0; i < new_tets.size(); ++i) {
        const index_t t = first + static_cast<index_t>(i);
        tets.push_back(new_tets[i]);
        adjacency.push_back({{NO_ID, NO_ID, NO_ID, NO_ID}});
        block_of.push_back(block_of[new_origins[i]]);
        cell_of_tet.push_back(new_cells[i]);
        dead.push_back(0);
        for (local_index_t f = 0; f < 4; ++f) {
            const Key3 key = facet_key(new_tets[i], f);
            auto found = open.find(key);
            if (found != open.end()) {
                adjacency[t][f] = found->second.polyhedron_id;
                adjacency[found->second.polyhedron_id][found->second.facet_id] = t;
                // Erased once paired, so `open` ends up holding only the new facets that have no
                // new neighbour.
                open.erase(found);
            } else {
                open.emplace(key, PolyhedronFacet{t, f});
            }
        }
    }
    // Unpaired new facets that match a recorded border facet are linked to the outside
    // tetrahedron; the others stay NO_ID as domain border.
    for (const auto& [key, facet] : open) {
        auto found = border.find(key);
        if (found == border.end())
            continue;
        adjacency[facet.polyhedron_id][facet.facet_id] = found->second.polyhedron_id;
        adjacency[found->second.polyhedron_id][found->second.facet_id] =
            facet.polyhedron_id;
        border.erase(found);
    }
    // Every outside neighbour of the region must be reclaimed by some new facet; a leftover means
    // the new tetrahedra do not fill the region's boundary.
    if (!border.empty()) {
        throw QuarzelException(
            "[BackgroundSolidInserter::insert_surface] The rebuilt tetrahedra do not "
            "match "
            "their neighbours.");
    }
    // Only the new tetrahedra are added to the grid here.
    for (std::size_t i = 0; i < new_tets.size(); ++i) {
        grid.insert(first + static_cast<index_t>(i), rounded, new_tets[i]);
    }
}

ExactTetrahedra::ExactTetrahedra() : impl_(std::make_unique<Impl>()) {}
ExactTetrahedra::~ExactTetrahedra() = default;
ExactTetrahedra::ExactTetrahedra(ExactTetrahedra&&) noexcept = default;
ExactTetrahedra& ExactTetrahedra::operator=(ExactTetrahedra&&) noexcept = default;

// Deep copy: the whole Impl is copy-assigned into a new object rather than sharing the pointer.
std::unique_ptr<ExactTetrahedra> ExactTetrahedra::clone() const {
    auto copy = std::make_unique<ExactTetrahedra>();
    *copy->impl_ = *impl_;
    return copy;
}

// Builds the mesh from double points and vertex lists. The tetrahedra are reoriented to be
// positive, linked by facet, and their border is recorded as the reference domain.
void ExactTetrahedra::initialize(absl::Span<const Point<3>> points,
                                 absl::Span<const std::array<index_t, 4>> tetrahedra) {
    // Everything is built in a separate Impl and installed only at the end, so any exception
    // leaves the current mesh unchanged.
    auto fresh = std::make_unique<Impl>();
    std::vector<ExactPoint> exact;
    exact.reserve(points.size());
    for (index_t v = 0; v < points.size(); ++v) {
        const Point<3>& point = points[v];
        check_finite(point, v, "ExactTetrahedra::initialize");
        // Doubles are exact rationals, so these exact points equal the input.
        exact.emplace_back(point.value(0), point.value(1), point.value(2));
        fresh->approx.push_back(CGAL::approx(exact.back()));
        fresh->homogeneous.push_back(HomogeneousPoint::from_rationals(
            mpq_class(point.value(0)), mpq_class(point.value(1)),
            mpq_class(point.value(2))));
        // For the same reason, the input double point is already its own nearest rounding.
        fresh->rounded.push_back(point);
    }
    for (auto tet : tetrahedra) {
        for (index_t v : tet) {
            // Checked before the orientation test, which indexes `exact` with these vertices.
            if (v >= points.size()) {
                throw QuarzelException(
                    "[ExactTetrahedra::initialize] A tetrahedron refers to ", "vertex ",
                    v, " which does not exist.");
            }
        }
        const auto& p = exact;
        const auto orientation =
            CGAL::orientation(p[tet[0]], p[tet[1]], p[tet[2]], p[tet[3]]);
        if (orientation == CGAL::COPLANAR) {
            throw QuarzelException("[ExactTetrahedra::initialize] Tetrahedron ",
                                   fresh->tets.size(), " is flat.");
        }
        // Swapping two vertices flips the sign, so every stored tetrahedron is positively
        // oriented; `tet` is a copy, so the input is untouched.
        if (orientation == CGAL::NEGATIVE)
            std::swap(tet[2], tet[3]);
        fresh->tets.push_back(tet);
    }
    fresh->compute_adjacency();
    // Reference volume that validity_problems compares against after later edits.
    fresh->initial_volume =
        border_volume(exact, fresh->tets, fresh->adjacency, nullptr);
    // Every border facet becomes a reference triangle, used later to check that border facets stay
    // on the original boundary.
    for (index_t t = 0; t < fresh->tets.size(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            if (fresh->adjacency[t][f] != NO_ID)
                continue;
            const auto& local = Tetrahedron::facet_vertices[f];
            fresh->initial_border.emplace_back(exact[fresh->tets[t][local[0]]],
                                               exact[fresh->tets[t][local[1]]],
                                               exact[fresh->tets[t][local[2]]]);
        }
    }
    // All tetrahedra start in block list 0, alive, and in no cell (-1).
    fresh->block_of.assign(fresh->tets.size(), 0);
    fresh->dead.assign(fresh->tets.size(), 0);
    fresh->cell_of_tet.assign(fresh->tets.size(), -1);
    fresh->grid.build(fresh->rounded, fresh->tets);
    // The predicate answers true for each vertex and axis because every rounded coordinate here
    // equals the exact one; no vertex counts as newly added (both counts 0).
    fresh->repair.repair(absl::MakeSpan(fresh->rounded), fresh->tets, 0, 0,
                         [](index_t, local_index_t) { return true; });
    impl_ = std::move(fresh);
}

// The vertex count is read from `approx`, which has the same length as the other per-vertex
// arrays.
index_t ExactTetrahedra::nb_vertices() const {
    return static_cast<index_t>(impl_->approx.size());
}
const Point<3>& ExactTetrahedra::point(index_t vertex) const {
    return impl_->rounded.at(vertex);
}
index_t ExactTetrahedra::nb_tetrahedra() const {
    return static_cast<index_t>(impl_->tets.size());
}
const std::array<index_t, 4>& ExactTetrahedra::tetrahedron(index_t tetrahedron) const {
    return impl_->tets.at(tetrahedron);
}
index_t ExactTetrahedra::adjacent(index_t tetrahedron, local_index_t facet) const {
    return impl_->adjacency.at(tetrahedron).at(facet);
}
absl::Span<const std::array<index_t, 4>> ExactTetrahedra::tetrahedra() const {
    return impl_->tets;
}
absl::Span<const std::array<index_t, 4>> ExactTetrahedra::adjacencies() const {
    return impl_->adjacency;
}
// Returns a pointer into the tag map, or null for an untagged facet; a later change to the tags
// can invalidate it.
const FacetTags* ExactTetrahedra::facet_tags(std::array<index_t, 3> vertices) const {
    auto found = impl_->tags.find(key3(vertices));
    return found == impl_->tags.end() ? nullptr : &found->second;
}
index_t ExactTetrahedra::nb_tagged_facets() const {
    return static_cast<index_t>(impl_->tags.size());
}
void ExactTetrahedra::visit_tags(
    const std::function<void(const std::array<index_t, 3>&, const FacetTags&)>& action)
    const {
    for (const auto& [key, tags] : impl_->tags)
        action(key, tags);
}
const BlockList& ExactTetrahedra::blocks(index_t tetrahedron) const {
    return impl_->block_lists[impl_->block_of.at(tetrahedron)];
}
// Stores only the id that block_list_id returns for the list; the tetrahedron refers to the list
// through block_of.
void ExactTetrahedra::set_blocks(index_t tetrahedron, BlockList blocks) {
    std::uint32_t& id = impl_->block_of.at(tetrahedron);
    id = impl_->block_list_id(std::move(blocks));
}

std::vector<bool> ExactTetrahedra::insert_surface(
    const uuid& mesh_id, absl::Span<const Point<3>> points,
    absl::Span<const std::array<index_t, 3>> triangles) {
    // Input is validated before any state changes, so bad input throws with the mesh untouched.
    for (index_t v = 0; v < points.size(); ++v)
        check_finite(points[v], v, "BackgroundSolidInserter::insert_surface");
    for (const auto& triangle : triangles) {
        for (index_t v : triangle) {
            if (v >= points.size()) {
                throw QuarzelException(
                    "[BackgroundSolidInserter::insert_surface] A triangle refers to "
                    "vertex ",
                    v, " which does not exist.");
            }
        }
    }
    Impl& mesh = *impl_;
    const std::size_t nb_before = mesh.tets.size();
    const auto nb_vertices_before = static_cast<index_t>(mesh.approx.size());
    // Recorded before insertion so has_surface reports the mesh.
    mesh.inserted_meshes.insert(mesh_id);
    for (index_t t = 0; t < triangles.size(); ++t) {
        // Keeps each input triangle's corner doubles under (mesh_id, triangle index);
        // validity_problems and covered_fraction read them back.
        mesh.inserted[MeshPolygon{mesh_id, t}] = {
            {points[triangles[t][0]], points[triangles[t][1]], points[triangles[t][2]]}};
    }
    // The tetrahedra of a cell share its blocks; blocks set apart on some of
    // them (not by painting whole volumes) end the cells.
    {
        // Maps each cell to the first tetrahedron seen in it; every later tetrahedron of that cell
        // must have the same block id.
        HugePageVector<index_t> first_tet(mesh.complex.cells.size(), NO_ID);
        for (index_t t = 0; t < mesh.tets.size(); ++t) {
            const int cell = mesh.cell_of_tet[t];
            if (cell < 0)
                continue;
            index_t& reference = first_tet[static_cast<std::size_t>(cell)];
            if (reference == NO_ID) {
                reference = t;
            } else if (mesh.block_of[reference] != mesh.block_of[t]) {
                mesh.forget_cells();
                break;
            }
        }
    }
    // The grid must be available before SurfaceInsertion searches it.
    mesh.grid.ensure_built(mesh.rounded, mesh.tets);
    SurfaceInsertion insertion(mesh);
    insertion.insert_surface(mesh_id, points, triangles);
    insertion.finish();
    // Taken before compact, which clears the dead flags; entry t is true for each tetrahedron that
    // existed before and was replaced.
    std::vector<bool> replaced(mesh.dead.begin(), mesh.dead.begin() + nb_before);
    // compact keeps order, so the survivors come first and the tetrahedra added by the insertion
    // follow them.
    const HugePageVector<index_t> old_to_new = mesh.compact();
    mesh.grid.renumber(old_to_new, mesh.tets);
    // The kept tetrahedra come first, the new ones after them. The grid's
    // margins cover the repair's moves.
    const auto nb_kept =
        static_cast<index_t>(std::count(replaced.begin(), replaced.end(), false));
    // nb_kept tells the repair where the new tetrahedra start, and nb_vertices_before where the
    // new vertices start.
    mesh.repair.repair(absl::MakeSpan(mesh.rounded), mesh.tets, nb_kept,
                       nb_vertices_before, [&](index_t v, local_index_t axis) {
                           // x / w equals n / d, both w and d positive.
                           const auto& h = mesh.homogeneous[v];
                           const mpz_class& c = axis == 0   ? h.x
                                                : axis == 1 ? h.y
                                                            : h.z;
                           // With both w and the mpq denominator positive, x/w equals n/d exactly
                           // when x*d == n*w. For example, x = 3 and w = 2 against 1.5 = 3/2 gives
                           // 6 == 6, so true.
                           const mpq_class rounded(mesh.rounded[v].value(axis));
                           return c * rounded.get_den() == rounded.get_num() * h.w;
                       },
                       [&](index_t v, index_t w) {
                           // The difference is taken exactly and each component is rounded once,
                           // not computed from the rounded points.
                           const ExactPoint pv = mesh.exact_point(v);
                           const ExactPoint pw = mesh.exact_point(w);
                           const auto& p = CGAL::exact(pv);
                           const auto& q = CGAL::exact(pw);
                           return std::array<double, 3>{{CGAL::to_double(p.x() - q.x()),
                                                         CGAL::to_double(p.y() - q.y()),
                                                         CGAL::to_double(p.z() - q.z())}};
                       });
    return replaced;
}

// Expects exactly one flag per tetrahedron; the check runs before any change.
void ExactTetrahedra::delete_tetrahedra(const std::vector<bool>& to_delete) {
    Impl& mesh = *impl_;
    if (to_delete.size() != mesh.tets.size()) {
        throw QuarzelException("[BackgroundSolid::delete_polyhedra] ", to_delete.size(),
                               " flags were given for ", mesh.tets.size(), " polyhedra.");
    }
    for (index_t t = 0; t < mesh.tets.size(); ++t) {
        if (!to_delete[t])
            continue;
        // Neighbours drop their links to a deleted tetrahedron, so the survivors see a border
        // where it was.
        mesh.dead[t] = 1;
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t other = mesh.adjacency[t][f];
            if (other == NO_ID)
                continue;
            for (local_index_t g = 0; g < 4; ++g) {
                if (mesh.adjacency[other][g] == t)
                    mesh.adjacency[other][g] = NO_ID;
            }
        }
    }
    // The returned map is not needed, because the grid is rebuilt from scratch below.
    mesh.compact();
    mesh.forget_cells();
    // The remaining tetrahedra define the domain the checks compare with.
    const std::vector<ExactPoint> p = mesh.exact_points();
    mesh.initial_volume = border_volume(p, mesh.tets, mesh.adjacency, nullptr);
    mesh.initial_border.clear();
    for (index_t t = 0; t < mesh.tets.size(); ++t) {
        const auto& tet = mesh.tets[t];
        for (local_index_t f = 0; f < 4; ++f) {
            if (mesh.adjacency[t][f] != NO_ID)
                continue;
            const auto& local = Tetrahedron::facet_vertices[f];
            mesh.initial_border.emplace_back(p[tet[local[0]]], p[tet[local[1]]],
                                             p[tet[local[2]]]);
        }
    }
    // Collects every facet that still exists; tags of facets that no longer exist are dropped.
    absl::flat_hash_set<Key3> facets;
    for (const auto& tet : mesh.tets) {
        for (local_index_t f = 0; f < 4; ++f)
            facets.insert(facet_key(tet, f));
    }
    absl::erase_if(mesh.tags,
                   [&](const auto& entry) { return !facets.contains(entry.first); });
    mesh.grid.build(mesh.rounded, mesh.tets);
}

// Gathers the inner vertices of alive cells and of faces whose first child is negative, sorted and
// without duplicates.
std::vector<index_t> ExactTetrahedra::inner_vertices() const {
    std::vector<index_t> inner;
    const CellComplex& complex = impl_->complex;
    for (const Cell& cell : complex.cells) {
        if (cell.alive && cell.inner != NO_ID)
            inner.push_back(cell.inner);
    }
    for (const Face& face : complex.faces) {
        if (face.children[0] < 0 && face.inner != NO_ID)
            inner.push_back(face.inner);
    }
    std::sort(inner.begin(), inner.end());
    inner.erase(std::unique(inner.begin(), inner.end()), inner.end());
    return inner;
}

// Runs the checks in a fixed order and returns a description of the first failure, or an empty
// string when all pass.
std::string ExactTetrahedra::validity_problems() const {
    const Impl& mesh = *impl_;
    const std::vector<ExactPoint> p = mesh.exact_points();
    absl::flat_hash_map<Key3, int> facet_count;
    for (index_t t = 0; t < mesh.tets.size(); ++t) {
        const auto& tet = mesh.tets[t];
        // Every tetrahedron must be strictly positive, matching what initialize establishes.
        if (CGAL::orientation(p[tet[0]], p[tet[1]], p[tet[2]], p[tet[3]]) !=
            CGAL::POSITIVE) {
            return absl::StrCat("tetrahedron ", t, " is not positively oriented");
        }
        for (local_index_t f = 0; f < 4; ++f) {
            const Key3 key = facet_key(tet, f);
            // The count also feeds the shared-facet check further down, so it is kept even when no
            // problem is found.
            if (++facet_count[key] > 2) {
                return absl::StrCat("a facet of tetrahedron ", t,
                                    " is in three tetrahedra");
            }
            const index_t other = mesh.adjacency[t][f];
            if (other == NO_ID)
                continue;
            bool back = false;
            // The neighbour must point back through a slot holding the same facet, not merely some
            // slot.
            for (local_index_t g = 0; g < 4; ++g) {
                back |= mesh.adjacency[other][g] == t &&
                        facet_key(mesh.tets[other], g) == key;
            }
            if (!back)
                return absl::StrCat("adjacency of tetrahedron ", t, " is not symmetric");
            // The two tetrahedra of a facet lie on its two sides: no fold.
            const auto& local = Tetrahedron::facet_vertices[f];
            // The neighbour's vertex that is not on the shared facet.
            index_t opposite = NO_ID;
            for (index_t v : mesh.tets[other]) {
                if (v != key[0] && v != key[1] && v != key[2])
                    opposite = v;
            }
            const auto& a = p[tet[local[0]]];
            const auto& b = p[tet[local[1]]];
            const auto& c = p[tet[local[2]]];
            // Facet f lies opposite vertex f, so tet[f] gives this tetrahedron's side of the
            // facet.
            const auto own_side = CGAL::orientation(a, b, c, p[tet[f]]);
            const auto other_side = CGAL::orientation(a, b, c, p[opposite]);
            if (other_side == CGAL::COPLANAR || other_side == own_side) {
                return absl::StrCat("tetrahedra ", t, " and ", other, " overlap");
            }
        }
    }
    // Counts are complete only after the first pass, so the match between shared facets and
    // adjacency is checked separately.
    for (index_t t = 0; t < mesh.tets.size(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            const bool shared = facet_count.at(facet_key(mesh.tets[t], f)) == 2;
            if (shared != (mesh.adjacency[t][f] != NO_ID)) {
                return absl::StrCat("tetrahedron ", t,
                                    " has a shared facet without adjacent");
            }
        }
    }
    // Positive tetrahedra that lie on both sides of every shared facet cover
    // each point a constant number of times, so their total volume is the
    // volume their border encloses: compare that with the initial volume.
    if (border_volume(p, mesh.tets, mesh.adjacency, nullptr) != mesh.initial_volume) {
        // Summing only border facets is exact, so any change in the covered region shows up as an
        // inequality.
        return "the total volume changed";
    }
    // No two vertices at the same exact point (equal points round equally;
    // distinct ones may round equally too, which is no fault).
    absl::flat_hash_map<Point<3>, index_t> by_rounded;
    // Vertices are bucketed by rounded point, and only vertices that round alike are compared
    // exactly.
    for (index_t v = 0; v < p.size(); ++v) {
        auto [found, inserted] = by_rounded.emplace(mesh.rounded[v], v);
        if (inserted)
            continue;
        if (p[found->second] == p[v]) {
            return absl::StrCat("vertices ", found->second, " and ", v,
                                " are at the same point");
        }
    }
    // Border facets must lie on the initial border: a facet that matches no
    // neighbour inside the domain is a non-conforming junction.
    const auto& border = mesh.initial_border;
    // Each border facet must have all three vertices inside a single reference border triangle.
    // This scans every reference triangle for each border facet.
    for (index_t t = 0; t < mesh.tets.size(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            if (mesh.adjacency[t][f] != NO_ID)
                continue;
            const auto& local = Tetrahedron::facet_vertices[f];
            const auto& tet = mesh.tets[t];
            bool on_border = false;
            for (const auto& triangle : border) {
                if (in_closed_triangle(triangle, p[tet[local[0]]]) &&
                    in_closed_triangle(triangle, p[tet[local[1]]]) &&
                    in_closed_triangle(triangle, p[tet[local[2]]])) {
                    on_border = true;
                    break;
                }
            }
            if (!on_border) {
                return absl::StrCat("facet ", f, " of tetrahedron ", t,
                                    " has no neighbour inside the domain");
            }
        }
    }
    // Each tagged facet must exist, and it must lie inside every stored triangle it is tagged
    // with; tags without a stored triangle are skipped.
    for (const auto& [key, tags] : mesh.tags) {
        if (!facet_count.contains(key))
            return "a tagged facet is not a facet of the mesh";
        for (const auto& tag : tags) {
            auto found = mesh.inserted.find(tag);
            if (found == mesh.inserted.end())
                continue;
            const auto& c = found->second;
            const Kernel::Triangle_3 triangle(
                ExactPoint(c[0].value(0), c[0].value(1), c[0].value(2)),
                ExactPoint(c[1].value(0), c[1].value(1), c[1].value(2)),
                ExactPoint(c[2].value(0), c[2].value(1), c[2].value(2)));
            for (index_t v : key) {
                if (!in_closed_triangle(triangle, p[v])) {
                    return absl::StrCat("a facet tagged with triangle ", tag.polygon,
                                        " is not inside it");
                }
            }
        }
    }
    return "";
}

const std::vector<index_t>& ExactTetrahedra::moved_vertices() const {
    return impl_->repair.moved();
}

index_t ExactTetrahedra::nb_unrepaired() const {
    return impl_->repair.remaining();
}

bool ExactTetrahedra::has_surface(const uuid& mesh_id) const {
    return impl_->inserted_meshes.contains(mesh_id);
}

// Returns the share of the stored triangle's area covered by the facets tagged with it, or -1 if
// the triangle is unknown or has zero area.
double ExactTetrahedra::covered_fraction(const uuid& mesh_id, index_t triangle) const {
    const Impl& mesh = *impl_;
    const MeshPolygon tag{mesh_id, triangle};
    auto found = mesh.inserted.find(tag);
    if (found == mesh.inserted.end())
        return -1;
    const auto& c = found->second;
    const ExactPoint a(c[0].value(0), c[0].value(1), c[0].value(2));
    const ExactPoint b(c[1].value(0), c[1].value(1), c[1].value(2));
    const ExactPoint d(c[2].value(0), c[2].value(1), c[2].value(2));
    const Kernel::Vector_3 normal = CGAL::cross_product(b - a, d - a);
    // The squared length of the normal, which is four times the triangle's area squared.
    const ExactNumber whole = CGAL::exact(normal * normal);
    if (whole == 0)
        return -1;
    ExactNumber covered{0};
    const std::vector<ExactPoint> p = mesh.exact_points();
    for (const auto& [key, tags] : mesh.tags) {
        if (std::find(tags.begin(), tags.end(), tag) == tags.end())
            continue;
        const Kernel::Vector_3 part =
            CGAL::cross_product(p[key[1]] - p[key[0]], p[key[2]] - p[key[0]]);
        // For a facet in the triangle's plane, |part·normal| equals |part||normal|, so dividing by
        // normal·normal gives facet area over triangle area. For example, a facet covering half of
        // the triangle contributes 0.5.
        ExactNumber projected = CGAL::exact(part * normal);
        covered += projected < 0 ? ExactNumber(-projected) : projected;
    }
    const ExactNumber ratio = covered / whole;
    // An exact match to 1 returns exactly 1.0, so full coverage can be tested by equality.
    if (ratio == 1)
        return 1.0;
    return CGAL::to_double(ratio);
}

}  // namespace detail
}  // namespace lithra
