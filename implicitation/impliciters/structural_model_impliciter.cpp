#include "implicitation/impliciters/structural_model_impliciter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "implicitation/impliciters/horizon_isovalues.h"
#include "implicitation/impliciters/structural_model_block_impliciter.h"
#include "platform/background/background_solid.h"
#include "platform/background/background_solid_inserter.h"
#include "platform/background/background_solid_painter.h"
#include "platform/basic/logger.h"
#include "platform/geosciences/implicit_structural_model_builder.h"
#include "platform/model/block_bounding_box.h"

namespace lithra {

class StructuralModelImpliciter::Impl : public ImplicitStructuralModel {
public:
    explicit Impl(StructuralModel&& structural_model)
        : ImplicitStructuralModel(std::move(structural_model)) {
        if (this->structural_model().nb_horizons() != 0) {
            throw QuarzelException(
                "[StructuralModelImpliciter::Impl] No horizon should be present "
                "in initial model.");
        }
    }

    void create_block_impliciters() {
        for (const auto& block : blocks()) {
            blocks_impliciters.emplace(block.id(), detail::StructuralModelBlockImpliciter{
                                                       block_bounding_box(*this, block)});
        }
    }

    void distribute_isovalues() {
        const auto isovalues = detail::checked_horizon_isovalues(
            horizons_stack(), thicknesses, "StructuralModelImpliciter");
        ImplicitStructuralModelBuilder builder{*this};
        for (const auto& [horizon_id, value] : isovalues) {
            const auto& horizon = horizons_stack().horizon(horizon_id);
            for (auto& entry : blocks_impliciters)
                entry.second.set_horizon_implicit_value(horizon, value);
            builder.set_horizon_implicit_value(horizon, value);
        }
    }

    detail::StructuralModelBlockImpliciter& block_impliciter(const Block<3>& block) {
        auto& impliciter = blocks_impliciters.at(block.id());
        if (impliciter.nb_data_points() == 0) {
            Logger::debug("[StructuralModelImpliciter::build] Block \"", block.name(),
                          "\" (", block.id().string(), ") has no data point.");
        }
        return impliciter;
    }

    void assign_block_values(const Block<3>& block,
                             ImplicitStructuralModelBuilder& builder) {
        const auto block_model =
            block_impliciter(block).build_implicit_model(horizons_stack());
        const auto& grid_block = block_model.blocks()[0];
        const auto& mesh = block.mesh();
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            const auto value = block_model.implicit_value(grid_block, mesh.point(v));
            if (!value) {
                Logger::debug("[StructuralModelImpliciter::build] Vertex ", v,
                              " of block ", block.id().string(), " at ",
                              mesh.point(v).string(),
                              " lies in no tetrahedron of the block grid.");
            }
            builder.set_implicit_value(block, v, value.value());
        }
    }

    // mesh_empty_block carves the block's mesh out of its grid solid: the
    // tetrahedra enclosed by its boundary surfaces.
    void mesh_empty_block(const ImplicitStructuralModel& result, const Block<3>& block,
                          ImplicitStructuralModelBuilder& builder) {
        detail::BackgroundSolid background{block_impliciter(block).build_block_mesh()};
        std::vector<uuid> boundaries;
        {
            detail::BackgroundSolidInserter inserter{background};
            for (const auto& surface : result.boundaries(block)) {
                inserter.insert_surface(
                    dynamic_cast<const TriangulatedSurface<3>&>(surface.mesh()));
                boundaries.push_back(surface.id());
            }
        }
        detail::BackgroundSolidPainter{background}.paint_volume(block.id(), boundaries,
                                                                {});
        const auto& solid = background.solid();
        std::vector<bool> outside(solid.nb_polyhedra(), false);
        for (index_t p = 0; p < solid.nb_polyhedra(); ++p) {
            const auto& painted = background.component_blocks(p);
            outside[p] =
                std::find(painted.begin(), painted.end(), block.id()) == painted.end();
        }
        // The background solid keeps its exact kernel and macro information
        // in step with its mesh, so it deletes the polyhedra itself.
        background.delete_polyhedra(outside);
        builder.update_block_mesh(block.id(), background.clone_solid());
    }

    absl::flat_hash_map<uuid, double> thicknesses;
    absl::flat_hash_map<uuid, detail::StructuralModelBlockImpliciter> blocks_impliciters;
};

StructuralModelImpliciter::StructuralModelImpliciter(StructuralModel&& structural_model)
    : impl_(std::make_unique<Impl>(std::move(structural_model))) {
    impl_->create_block_impliciters();
}

StructuralModelImpliciter::StructuralModelImpliciter(StructuralModel&& structural_model,
                                                     HorizonsStack<3>&& horizons_stack)
    : impl_(std::make_unique<Impl>(std::move(structural_model))) {
    ImplicitStructuralModelBuilder{*impl_}.set_horizons_stack(std::move(horizons_stack));
    impl_->create_block_impliciters();
}

StructuralModelImpliciter::StructuralModelImpliciter(StructuralModelImpliciter&& other) =
    default;

StructuralModelImpliciter::~StructuralModelImpliciter() {
    if (!impl_)
        return;
    impl_->blocks_impliciters.clear();
    impl_->thicknesses.clear();
}

absl::string_view StructuralModelImpliciter::native_extension_static() {
    static const std::string extension{"qz_istmer"};
    return extension;
}

absl::string_view StructuralModelImpliciter::native_extension() const {
    return native_extension_static();
}

const StructuralModel& StructuralModelImpliciter::structural_model() const {
    return impl_->structural_model();
}

const HorizonsStack<3>& StructuralModelImpliciter::horizons_stack() const {
    return impl_->horizons_stack();
}

HorizonsStackBuilder<3> StructuralModelImpliciter::horizons_stack_builder() {
    return ImplicitStructuralModelBuilder{*impl_}.horizons_stack_builder();
}

void StructuralModelImpliciter::set_stratigraphic_unit_thickness(
    const StratigraphicUnit<3>& unit, double thickness) {
    impl_->thicknesses[unit.id()] = thickness;
}

void StructuralModelImpliciter::add_horizon_data_pointset_in_block(
    const Block<3>& block, const Horizon<3>& horizon, const PointSet<3>& points,
    double weight) {
    if (!impl_->horizons_stack().has_horizon(horizon.id())) {
        throw QuarzelException(
            "[StructuralModelImpliciter::add_horizon_data_pointset] This horizon was not "
            "defined in the horizon stack.");
    }
    impl_->blocks_impliciters.at(block.id())
        .add_horizon_data_pointset(horizon, points, weight);
}

void StructuralModelImpliciter::set_smoothing(std::optional<double> smoothing) {
    if (smoothing && (!(*smoothing > 0) || !std::isfinite(*smoothing))) {
        throw QuarzelException(
            "[StructuralModelImpliciter::set_smoothing] The smoothing must be positive "
            "and finite.");
    }
    for (auto& entry : impl_->blocks_impliciters)
        entry.second.set_smoothing(smoothing);
}

const detail::CurvatureSolveReport* StructuralModelImpliciter::last_solve_report(
    const Block<3>& block) const {
    return impl_->blocks_impliciters.at(block.id()).last_report();
}

ImplicitStructuralModel StructuralModelImpliciter::build() {
    auto& impl = *impl_;
    impl.distribute_isovalues();
    ImplicitStructuralModel result = impl.clone();
    ImplicitStructuralModelBuilder builder{result};
    for (const auto& block : result.blocks()) {
        if (block.mesh().nb_polyhedra() != 0) {
            impl.assign_block_values(block, builder);
        } else {
            impl.mesh_empty_block(result, block, builder);
        }
    }
    builder.reinitialize_implicit_query_trees();
    return result;
}

}  // namespace lithra
