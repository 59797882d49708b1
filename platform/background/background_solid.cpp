#include "platform/background/background_solid.h"

#include <algorithm>
#include <future>
#include <optional>
#include <utility>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace lithra {
namespace detail {

const FacetTags& MacroInfo3D::facet_component_polygons(index_t facet) const {
    static const FacetTags none;
    const FacetTags* tags = kernel_->facet_tags(solid_->facets().facet_vertices(facet));
    return tags == nullptr ? none : *tags;
}

bool MacroInfo3D::is_facet_part_of_component_elements(index_t facet,
                                                      const uuid& mesh_id) const {
    for (const auto& polygon : facet_component_polygons(facet)) {
        if (polygon.mesh_id == mesh_id)
            return true;
    }
    return false;
}

const BlockList& MacroInfo3D::component_blocks(index_t polyhedron) const {
    return kernel_->blocks(polyhedron);
}

index_t MacroInfo3D::nb_tagged_facets() const {
    return kernel_->nb_tagged_facets();
}

// SolidUpdate: what the solid takes from the kernel after an insertion,
// copied so that the kernel can go on with the next insertion while the
// solid is brought up to date.
struct SolidUpdate {
    std::vector<bool> replaced;
    std::vector<Point<3>> new_points;
    // Existing vertices whose double point the kernel moved.
    std::vector<std::pair<index_t, Point<3>>> moved_points;
    std::vector<std::array<index_t, 4>> new_tets;
    // The tetrahedra across the facets of the new ones, in the kernel's
    // numbering after the insertion.
    std::vector<std::array<index_t, 4>> new_adjacents;
};

struct BackgroundSolid::Impl {
    explicit Impl(std::unique_ptr<TetrahedralSolid<3>> taken) : solid(std::move(taken)) {}

    std::unique_ptr<TetrahedralSolid<3>> solid;
    ExactTetrahedra kernel;
    // A view of the solid and the kernel.
    MacroInfo3D macro{*solid, kernel};
    // The update of the solid that the last insertion left: queued, then
    // run on a second thread while the next insertion or a painting works
    // on the kernel, or at once by whatever reads or changes the solid
    // first.
    std::optional<SolidUpdate> queued;
    std::future<void> running;

    // for_each_component_facet_around: visit(polyhedron, facet, polygons)
    // for each facet of the given polyhedra around the edge that holds the
    // edge (facet f is opposite vertex f: it does unless that vertex is one
    // of the edge's) and lies on a component; a facet shared by two of
    // them comes once per polyhedron.
    template <typename Polyhedra, typename Visit>
    void for_each_component_facet_around(const Polyhedra& around,
                                         const std::array<index_t, 2>& edge_vertices,
                                         Visit&& visit) const {
        for (const index_t polyhedron : around) {
            const auto vertices = solid->polyhedron_vertices(polyhedron);
            for (local_index_t f = 0; f < 4; ++f) {
                if (vertices[f] == edge_vertices[0] || vertices[f] == edge_vertices[1])
                    continue;
                const index_t facet = solid->polyhedron_facet({polyhedron, f});
                const auto& polygons = macro.facet_component_polygons(facet);
                if (!polygons.empty())
                    visit(polyhedron, facet, polygons);
            }
        }
    }

    // bring_up_to_date finishes the update under way or applies the queued
    // one; the const members of BackgroundSolid call it too, since it only
    // brings the solid to the kernel's state.
    void bring_up_to_date() {
        if (running.valid())
            running.get();
        if (queued) {
            SolidUpdate update = std::move(*queued);
            queued.reset();
            apply(std::move(update));
        }
    }
    // update_from_kernel: what the solid lacks after an insertion that
    // replaced the flagged polyhedra (all of them for a full rebuild): the
    // kernel keeps the others in order and puts the new tetrahedra after
    // them.
    SolidUpdate update_from_kernel(std::vector<bool> replaced) const;
    void apply(SolidUpdate update);
};

SolidUpdate BackgroundSolid::Impl::update_from_kernel(std::vector<bool> replaced) const {
    SolidUpdate update;
    // Existing vertices keep their index; the kernel may move their double
    // points by a few units in the last place.
    for (index_t v = solid->nb_vertices(); v < kernel.nb_vertices(); ++v)
        update.new_points.push_back(kernel.point(v));
    for (index_t v : kernel.moved_vertices()) {
        if (v < solid->nb_vertices())
            update.moved_points.emplace_back(v, kernel.point(v));
    }
    const auto nb_kept =
        static_cast<std::size_t>(std::count(replaced.begin(), replaced.end(), false));
    update.replaced = std::move(replaced);
    const auto tets = kernel.tetrahedra();
    const auto adjacencies = kernel.adjacencies();
    update.new_tets.assign(tets.begin() + nb_kept, tets.end());
    update.new_adjacents.assign(adjacencies.begin() + nb_kept, adjacencies.end());
    return update;
}

void BackgroundSolid::Impl::apply(SolidUpdate update) {
    auto builder = TetrahedralSolidBuilder<3>::create(*solid);
    if (std::find(update.replaced.begin(), update.replaced.end(), true) !=
        update.replaced.end()) {
        builder->delete_polyhedra(update.replaced);
    }
    for (const auto& point : update.new_points)
        builder->create_point(point);
    for (const auto& [vertex, point] : update.moved_points)
        builder->set_point(vertex, point);
    const index_t first_new = solid->nb_polyhedra();
    if (!update.new_tets.empty())
        builder->create_tetrahedra(update.new_tets);
    for (index_t i = 0; i < update.new_tets.size(); ++i) {
        const index_t t = first_new + i;
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t other = update.new_adjacents[i][f];
            if (other == NO_ID)
                continue;
            builder->set_polyhedron_adjacent({t, f}, other);
            if (other >= first_new)
                continue;
            // The facet of `other` against t is opposite its vertex that t's
            // facet f does not hold.
            const auto& tet = update.new_tets[i];
            const auto vertices = solid->polyhedron_vertices(other);
            for (local_index_t g = 0; g < 4; ++g) {
                if (std::find(tet.begin(), tet.end(), vertices[g]) == tet.end() ||
                    vertices[g] == tet[f]) {
                    builder->set_polyhedron_adjacent({other, g}, t);
                    break;
                }
            }
        }
    }
}

BackgroundSolid::BackgroundSolid(std::unique_ptr<TetrahedralSolid<3>> solid) {
    if (!solid) {
        throw QuarzelException("[BackgroundSolid::BackgroundSolid] No solid was given.");
    }
    std::vector<Point<3>> points;
    points.reserve(solid->nb_vertices());
    for (index_t v = 0; v < solid->nb_vertices(); ++v)
        points.push_back(solid->point(v));
    std::vector<std::array<index_t, 4>> tets;
    tets.reserve(solid->nb_polyhedra());
    for (index_t t = 0; t < solid->nb_polyhedra(); ++t) {
        const auto vertices = solid->polyhedron_vertices(t);
        tets.push_back({{vertices[0], vertices[1], vertices[2], vertices[3]}});
    }
    impl_ = std::make_unique<Impl>(std::move(solid));
    impl_->kernel.initialize(points, tets);
    synchronize();
}

BackgroundSolid::~BackgroundSolid() = default;
BackgroundSolid::BackgroundSolid(BackgroundSolid&&) noexcept = default;

const TetrahedralSolid<3>& BackgroundSolid::solid() const {
    impl_->bring_up_to_date();
    return *impl_->solid;
}
std::unique_ptr<TetrahedralSolid<3>> BackgroundSolid::clone_solid() const {
    impl_->bring_up_to_date();
    return impl_->solid->clone();
}
const MacroInfo3D& BackgroundSolid::macro_info() const {
    impl_->bring_up_to_date();
    return impl_->macro;
}
bool BackgroundSolid::is_facet_part_of_component_elements(index_t facet,
                                                          const uuid& mesh_id) const {
    impl_->bring_up_to_date();
    return impl_->macro.is_facet_part_of_component_elements(facet, mesh_id);
}
const BlockList& BackgroundSolid::component_blocks(index_t polyhedron) const {
    impl_->bring_up_to_date();
    return impl_->macro.component_blocks(polyhedron);
}
ExactTetrahedra& BackgroundSolid::kernel() {
    return impl_->kernel;
}

absl::flat_hash_map<index_t, std::vector<MeshPolygon>>
BackgroundSolid::edge_incident_component_facets(
    const std::array<index_t, 2>& edge_vertices) const {
    impl_->bring_up_to_date();
    absl::flat_hash_map<index_t, std::vector<MeshPolygon>> result;
    const auto& solid = *impl_->solid;
    if (!solid.edges().edge_from_vertices(edge_vertices))
        return result;
    impl_->for_each_component_facet_around(
        solid.polyhedra_around_edge(edge_vertices), edge_vertices,
        [&](index_t, index_t facet, const auto& polygons) {
            result.try_emplace(facet, polygons.begin(), polygons.end());
        });
    return result;
}

absl::InlinedVector<BackgroundSolid::ComponentFacet, 8>
BackgroundSolid::component_facets_around_edge(const std::array<index_t, 2>& edge_vertices,
                                              index_t polyhedron) const {
    impl_->bring_up_to_date();
    absl::InlinedVector<ComponentFacet, 8> result;
    const auto& solid = *impl_->solid;
    impl_->for_each_component_facet_around(
        solid.polyhedra_around_edge(edge_vertices, polyhedron), edge_vertices,
        [&](index_t around, index_t facet, const auto& polygons) {
            // Two polyhedra around the edge share each inner facet.
            const bool listed = std::any_of(
                result.begin(), result.end(),
                [facet](const ComponentFacet& known) { return known.facet == facet; });
            if (!listed)
                result.push_back(ComponentFacet{facet, around, &polygons});
        });
    return result;
}

std::vector<index_t> BackgroundSolid::facets_of_component(const uuid& mesh_id) const {
    impl_->bring_up_to_date();
    const auto& facets = impl_->solid->facets();
    std::vector<index_t> result;
    impl_->kernel.for_each_tagged_facet(
        [&](const std::array<index_t, 3>& vertices, const FacetTags& tags) {
            for (const auto& polygon : tags) {
                if (polygon.mesh_id != mesh_id)
                    continue;
                if (const auto facet = facets.facet_from_vertices(vertices))
                    result.push_back(*facet);
                return;
            }
        });
    std::sort(result.begin(), result.end());
    return result;
}

void BackgroundSolid::synchronize() {
    impl_->bring_up_to_date();
    impl_->apply(
        impl_->update_from_kernel(std::vector<bool>(impl_->solid->nb_polyhedra(), true)));
}

void BackgroundSolid::insert(
    const std::function<std::vector<bool>(ExactTetrahedra&)>& insertion) {
    std::vector<bool> replaced;
    alongside_update([&](ExactTetrahedra& kernel) { replaced = insertion(kernel); });
    synchronize_replaced(replaced);
}

void BackgroundSolid::alongside_update(
    const std::function<void(ExactTetrahedra&)>& work_on_kernel) {
    // The queued update touches the solid only, the work the kernel only.
    if (impl_->queued) {
        Impl* impl = impl_.get();
        impl->running = std::async(std::launch::async,
                                   [impl, update = std::move(*impl->queued)]() mutable {
                                       impl->apply(std::move(update));
                                   });
        impl->queued.reset();
    }
    try {
        work_on_kernel(impl_->kernel);
    } catch (...) {
        impl_->bring_up_to_date();
        throw;
    }
    impl_->bring_up_to_date();
}

void BackgroundSolid::synchronize_replaced(const std::vector<bool>& replaced) {
    impl_->bring_up_to_date();
    if (replaced.size() != impl_->solid->nb_polyhedra()) {
        synchronize();
        return;
    }
    impl_->queued = impl_->update_from_kernel(replaced);
}

std::vector<index_t> BackgroundSolid::delete_polyhedra(
    const std::vector<bool>& to_delete) {
    impl_->bring_up_to_date();
    impl_->kernel.delete_tetrahedra(to_delete);
    std::vector<index_t> old_to_new(to_delete.size(), NO_ID);
    index_t nb = 0;
    for (index_t t = 0; t < to_delete.size(); ++t) {
        if (!to_delete[t])
            old_to_new[t] = nb++;
    }
    synchronize();
    return old_to_new;
}

std::string BackgroundSolid::validity_problems() const {
    impl_->bring_up_to_date();
    std::string problems = impl_->kernel.validity_problems();
    if (!problems.empty())
        return problems;
    const auto& solid = *impl_->solid;
    const auto& kernel = impl_->kernel;
    if (solid.nb_polyhedra() != kernel.nb_tetrahedra() ||
        solid.nb_vertices() != kernel.nb_vertices()) {
        return "the solid and its exact kernel differ in size";
    }
    for (index_t v = 0; v < kernel.nb_vertices(); ++v) {
        if (solid.point(v) != kernel.point(v)) {
            return absl::StrCat(
                "point ", v, " differs from the exact kernel: ", solid.point(v).string(),
                " and ", kernel.point(v).string());
        }
    }
    for (index_t t = 0; t < kernel.nb_tetrahedra(); ++t) {
        const auto vertices = solid.polyhedron_vertices(t);
        const auto& tet = kernel.tetrahedron(t);
        if (!std::equal(tet.begin(), tet.end(), vertices.begin())) {
            return absl::StrCat("polyhedron ", t, " differs from the exact kernel");
        }
        for (local_index_t f = 0; f < 4; ++f) {
            const auto adjacent = solid.polyhedron_adjacent({t, f});
            if (adjacent.value_or(NO_ID) != kernel.adjacent(t, f)) {
                return absl::StrCat("adjacency of polyhedron ", t,
                                    " differs from the kernel");
            }
        }
    }
    // The macro information reads the kernel through the solid's facets:
    // every tagged facet must be found back by its index.
    std::string mismatch;
    kernel.for_each_tagged_facet(
        [&](const std::array<index_t, 3>& vertices, const FacetTags& tags) {
            const auto facet = solid.facets().facet_from_vertices(vertices);
            if (!facet) {
                mismatch = "a tagged facet is not a facet of the solid";
            } else if (impl_->macro.facet_component_polygons(*facet) != tags) {
                mismatch = "the macro information of a facet differs from the kernel";
            }
        });
    if (!mismatch.empty())
        return mismatch;
    return "";
}

double BackgroundSolid::covered_fraction(const uuid& mesh_id, index_t triangle) const {
    return impl_->kernel.covered_fraction(mesh_id, triangle);
}

}  // namespace detail
}  // namespace lithra
