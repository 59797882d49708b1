/*
 * Implements the impliciter through a private Impl that is itself the ImplicitCrossSection being
 * worked on. Impl owns the unit thicknesses, one CrossSectionSurfaceImpliciter per surface that
 * received data, the optional smoothing and the latest solve report of each surface. The add
 * methods validate their input and then hand the points to that surface's worker, which is created
 * on first use and recorded in surface_order. build checks that every worker has data, gives the
 * horizon isovalues to every worker and to the model, then solves and writes each surface's field
 * in surface_order before returning a clone. Workers and their grids outlive a build, so the next
 * build reuses them.
 */
#include "implicitation/impliciters/cross_section_impliciter.h"

#include <cmath>
#include <string>

#include <absl/container/flat_hash_map.h>

#include "implicitation/impliciters/cross_section_surface_impliciter.h"
#include "implicitation/impliciters/horizon_isovalues.h"
#include "platform/basic/logger.h"
#include "platform/geosciences/implicit_cross_section_builder.h"
#include "platform/numerics/cut_grid_fdm_curvature_minimization.h"
#include "platform/numerics/detail/curvature_solver.h"

namespace lithra {

class CrossSectionImpliciter::Impl : public ImplicitCrossSection {
public:
    explicit Impl(CrossSection&& cross_section)
        : ImplicitCrossSection(std::move(cross_section)) {
        // Only logs, without throwing, so the impliciter is still built over a section that
        // already holds horizons.
        if (this->cross_section().nb_horizons() != 0) {
            Logger::error(
                "[CrossSectionImpliciter::Impl] No horizon should be present in initial "
                "model.");
        }
    }

    // Throws for an empty or unlinked stack or a bad thickness, and does so before any worker or
    // horizon is touched. With unit thicknesses 10 then 4 the three horizons get 0, -10 and -14.
    void distribute_isovalues() {
        const auto isovalues = detail::checked_horizon_isovalues(
            horizons_stack(), thicknesses, "CrossSectionImpliciter");
        ImplicitCrossSectionBuilder builder{*this};
        for (const auto& [horizon_id, value] : isovalues) {
            const auto& horizon = horizons_stack().horizon(horizon_id);
            // Every existing worker gets every horizon's value, including horizons it holds no
            // points for.
            for (auto& entry : surfaces)
                entry.second.data().set_data_value(horizon_id, value);
            builder.set_horizon_implicit_value(horizon, value);
        }
    }

    // worker: the surface's worker, made on first use. It writes the field
    // into the mesh it holds: it must be the working model's surface,
    // whatever object the caller handed in (a surface of an earlier result
    // has the same id).
    detail::CrossSectionSurfaceImpliciter& worker(const Surface<2>& surface) {
        auto found = surfaces.find(surface.id());
        if (found == surfaces.end()) {
            const auto& model = cross_section();
            found = surfaces
                        .emplace(surface.id(), detail::CrossSectionSurfaceImpliciter{
                                                   model, model.surface(surface.id())})
                        .first;
            // Only reached when the worker is created, so each id appears once, in the order of
            // the surface's first accepted set.
            surface_order.push_back(surface.id());
        }
        return found->second;
    }

    void check_every_surface_has_data() const {
        for (const auto& entry : surfaces)
            entry.second.check_has_data_points();
    }

    // Surfaces in the order their first data arrived, so builds are reproducible.
    std::vector<uuid> surface_order;
    // Keyed by unit id and stored unchecked; checked_horizon_isovalues validates the values at
    // build.
    absl::flat_hash_map<uuid, double> thicknesses;
    absl::flat_hash_map<uuid, detail::CrossSectionSurfaceImpliciter> surfaces;
    // Empty lets each surface's solver choose the smoothing itself.
    std::optional<double> smoothing;
    // One entry per surface id, overwritten by each solve and absent until the surface's first
    // solve has finished.
    absl::flat_hash_map<uuid, detail::CurvatureSolveReport> reports;
};

CrossSectionImpliciter::CrossSectionImpliciter(CrossSection&& cross_section)
    : impl_(std::make_unique<Impl>(std::move(cross_section))) {}

CrossSectionImpliciter::CrossSectionImpliciter(CrossSectionImpliciter&& other) = default;

CrossSectionImpliciter::~CrossSectionImpliciter() {
    // A moved-from impliciter has a null impl_ and has nothing to clear.
    if (!impl_)
        return;
    impl_->surfaces.clear();
    impl_->thicknesses.clear();
}

absl::string_view CrossSectionImpliciter::native_extension_static() {
    // A function-local static, so every call returns a view of the same storage.
    static const std::string extension{"qz_issmer"};
    return extension;
}

absl::string_view CrossSectionImpliciter::native_extension() const {
    return native_extension_static();
}

const CrossSection& CrossSectionImpliciter::cross_section() const {
    return impl_->cross_section();
}

const HorizonsStack<2>& CrossSectionImpliciter::horizons_stack() const {
    return impl_->horizons_stack();
}

HorizonsStackBuilder<2> CrossSectionImpliciter::horizons_stack_builder() {
    // The temporary builder wraps the Impl, so the returned stack builder edits the working
    // model's stack.
    return ImplicitCrossSectionBuilder{*impl_}.horizons_stack_builder();
}

void CrossSectionImpliciter::set_stratigraphic_unit_thickness(
    const StratigraphicUnit<2>& unit, double thickness) {
    // A later call for the same unit replaces the earlier thickness.
    impl_->thicknesses[unit.id()] = thickness;
}

void CrossSectionImpliciter::add_horizon_data_pointset_in_surface(
    const Surface<2>& surface, const Horizon<2>& horizon, const PointSet<2>& points,
    double weight) {
    if (!impl_->horizons_stack().has_horizon(horizon.id())) {
        throw QuarzelException(
            "[CrossSectionImpliciter::add_horizon_data_pointset] This horizon was not "
            "defined "
            "in the horizon stack.");
    }
    // Written as !(weight >= 0) so that NaN, for which every comparison is false, is rejected
    // together with negatives; isfinite also rejects +infinity. All three checks run before
    // worker(), so a refused set stores nothing.
    if (!(weight >= 0) || !std::isfinite(weight)) {
        throw QuarzelException(
            "[CrossSectionImpliciter::add_horizon_data_pointset] The weight ", weight,
            " is negative or not finite.");
    }
    if (!impl_->cross_section().has_surface(surface.id())) {
        throw QuarzelException(
            "[CrossSectionImpliciter::add_horizon_data_pointset] The cross-section has no "
            "surface ",
            surface.id().string(), ".");
    }
    impl_->worker(surface).data().add_data_pointset(horizon.id(), points, weight);
}

void CrossSectionImpliciter::add_orientation_pointset_in_surface(
    const Surface<2>& surface, const PointSet<2>& points, absl::Span<const Vector<2>> normals,
    double weight) {
    if (!impl_->cross_section().has_surface(surface.id())) {
        throw QuarzelException(
            "[CrossSectionImpliciter::add_orientation_pointset_in_surface] The "
            "cross-section has no surface ",
            surface.id().string(), ".");
    }
    if (!impl_->surfaces.contains(surface.id())) {
        // Checked before the surface gets a worker: a refused set must not
        // leave behind a surface that the build would then find without data.
        ImplicitDataManager<2>{}.add_orientation_pointset(points, normals, weight);
    }
    impl_->worker(surface).data().add_orientation_pointset(points, normals, weight);
}

void CrossSectionImpliciter::set_smoothing(std::optional<double> smoothing) {
    // Same NaN-rejecting form as the weight check; an empty optional always passes.
    if (smoothing && (!(*smoothing > 0) || !std::isfinite(*smoothing))) {
        throw QuarzelException(
            "[CrossSectionImpliciter::set_smoothing] The smoothing must be positive and "
            "finite.");
    }
    impl_->smoothing = smoothing;
}

const detail::CurvatureSolveReport* CrossSectionImpliciter::last_solve_report(
    const Surface<2>& surface) const {
    const auto found = impl_->reports.find(surface.id());
    // Points into the hash map, so a later build that inserts a report for another surface may
    // move it.
    return found == impl_->reports.end() ? nullptr : &found->second;
}

ImplicitCrossSection CrossSectionImpliciter::build() {
    auto& impl = *impl_;
    // Runs first so that a surface without points makes build throw before any isovalue or field
    // is written.
    impl.check_every_surface_has_data();
    impl.distribute_isovalues();
    const auto name = ImplicitCrossSection::implicit_attribute_name;
    // Walks surface_order rather than the hash map, whose iteration order is unspecified.
    for (const auto& surface_id : impl.surface_order) {
        auto& worker = impl.surfaces.at(surface_id);
        // The cut grid is kept from an earlier build, including one whose solve failed.
        worker.initialize_cut_grid();
        worker.warn_data_points_on_internal_lines();
        {
            // Scoped so the solver is gone before the field is copied onto the mesh vertices.
            CutGridFDMCurvatureMinimization<2> solver(worker.grid(), worker.data());
            solver.set_smoothing(impl.smoothing);
            // A grid kept from a build whose solve failed holds no field yet.
            if (worker.grid().grid_vertex_attribute_manager().attribute_exists(name))
                solver.use_scalar_function_preconditioning(worker.grid(), name);
            solver.compute_scalar_function(name);
            // Only reached when the solve returned; if it throws, the exception leaves build and
            // the surfaces already processed keep their new values.
            impl.reports[surface_id] = solver.last_report();
            worker.warn_ignored_data_points(solver.last_report().nb_ignored_data_points);
        }
        worker.assign_mesh_vertex_values();
    }
    // Runs after every surface holds its values; the clone returned next is separate from the
    // working model, so later builds do not change it.
    ImplicitCrossSectionBuilder{impl}.reinitialize_implicit_query_trees();
    return impl.clone();
}

}  // namespace lithra
