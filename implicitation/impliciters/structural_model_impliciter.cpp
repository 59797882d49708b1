#include "implicitation/impliciters/structural_model_impliciter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "implicitation/impliciters/horizon_isovalues.h"
#include "implicitation/impliciters/mesh_vertex_lattice.h"
#include "implicitation/impliciters/structural_model_block_impliciter.h"
#include "platform/background/background_solid.h"
#include "platform/background/background_solid_inserter.h"
#include "platform/background/background_solid_painter.h"
#include "platform/basic/logger.h"
#include "platform/geosciences/implicit_structural_model_builder.h"
#include "platform/mesh/solid_mesh_builder.h"
#include "platform/numerics/detail/curvature_solver.h"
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

    // check_every_block_has_data: a block without data point cannot be solved
    // (its grid is sized by the data spacing), and every block is solved,
    // meshed or not.
    void check_every_block_has_data() const {
        for (const auto& block : blocks()) {
            if (blocks_impliciters.at(block.id()).nb_data_points() == 0) {
                throw QuarzelException("[StructuralModelImpliciter::build] Block \"",
                                       block.name(), "\" (", block.id().string(),
                                       ") has no data point: its field cannot be "
                                       "computed.");
            }
        }
    }

    void distribute_isovalues(const detail::Isovalues& isovalues) {
        ImplicitStructuralModelBuilder builder{*this};
        for (const auto& [horizon_id, value] : isovalues) {
            const auto& horizon = horizons_stack().horizon(horizon_id);
            for (auto& entry : blocks_impliciters)
                entry.second.set_horizon_implicit_value(horizon, value);
            builder.set_horizon_implicit_value(horizon, value);
        }
    }

    detail::StructuralModelBlockImpliciter& block_impliciter(const Block<3>& block) {
        return blocks_impliciters.at(block.id());
    }

    void warn_ignored_data_points(const Block<3>& block) {
        const auto* report = block_impliciter(block).last_report();
        const index_t nb_ignored = report ? report->nb_ignored_data_points : 0;
        if (nb_ignored == 0)
            return;
        Logger::warn("[StructuralModelImpliciter::build] ", nb_ignored, " data point",
                     nb_ignored == 1 ? "" : "s", " of block \"", block.name(), "\" (",
                     block.id().string(),
                     ") lie outside the block's box and were ignored.");
    }

    // assign_block_values samples the block's one-block implicit model at
    // the vertices of the block's mesh. The model's tetrahedra are those of
    // the block grid, located by the grid lines, so the sampling costs about
    // as much as reading the grid.
    void assign_block_values(const Block<3>& block,
                             ImplicitStructuralModelBuilder& builder) {
        // A block meshed on a lattice gets a grid through the lattice's
        // nodes: its vertices then take the solved values themselves, not
        // values interpolated between grid nodes, and the field read through
        // the block mesh fits the data as the solver fitted them.
        if (lattice_checked.insert(block.id()).second) {
            if (const auto lattice = detail::mesh_vertex_lattice(block.mesh()))
                block_impliciter(block).align_grid_with(*lattice);
        }
        const auto block_model =
            block_impliciter(block).build_implicit_model(horizons_stack());
        warn_ignored_data_points(block);
        const auto& grid_block = block_model.blocks()[0];
        const auto& mesh = block.mesh();
        const auto& impliciter = block_impliciter(block);
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            // At a grid vertex the model's value is the vertex's own: taken
            // directly, it spares locating a point that lies on the corner
            // of 24 tetrahedra (where every orientation is exactly zero).
            if (const auto value = impliciter.node_value(mesh.point(v))) {
                builder.set_implicit_value(block, v, *value);
                continue;
            }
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
        auto& impliciter = block_impliciter(block);
        detail::BackgroundSolid background{impliciter.build_block_mesh()};
        warn_ignored_data_points(block);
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
        auto carved = background.clone_solid();
        // Grid vertices outside the block lose their last tetrahedron.
        SolidMeshBuilder<3>::create(*carved)->delete_isolated_vertices();
        // The insertion added vertices where the boundary surfaces cross the
        // grid: they get the block field from the grid, like every other
        // vertex (the grid's own vertices get their values back unchanged).
        auto field = carved->vertex_attribute_manager()
                         .find_or_create_attribute<VariableAttribute, double>(
                             ImplicitStructuralModel::implicit_attribute_name, 0.0,
                             {true, false});
        for (index_t v = 0; v < carved->nb_vertices(); ++v)
            field->set_value(v, impliciter.field_value(carved->point(v)));
        builder.update_block_mesh(block.id(), std::move(carved));
    }

    absl::flat_hash_map<uuid, double> thicknesses;
    // Blocks whose mesh was already looked at for a lattice.
    absl::flat_hash_set<uuid> lattice_checked;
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
    if (!(weight >= 0) || !std::isfinite(weight)) {
        throw QuarzelException(
            "[StructuralModelImpliciter::add_horizon_data_pointset] The weight ", weight,
            " is negative or not finite.");
    }
    impl_->blocks_impliciters.at(block.id())
        .add_horizon_data_pointset(horizon, points, weight);
}

void StructuralModelImpliciter::add_orientation_pointset_in_block(
    const Block<3>& block, const PointSet<3>& points, absl::Span<const Vector<3>> normals,
    double weight) {
    impl_->blocks_impliciters.at(block.id())
        .add_orientation_pointset(points, normals, weight);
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
    // Everything is checked before the first change.
    const auto isovalues = detail::checked_horizon_isovalues(
        impl.horizons_stack(), impl.thicknesses, "StructuralModelImpliciter");
    impl.check_every_block_has_data();
    impl.distribute_isovalues(isovalues);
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
