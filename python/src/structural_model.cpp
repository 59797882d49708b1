// The implicit structural model of the Python module: one block, a box,
// whose field is solved on a regular grid over it from points carrying
// horizon indices, read back by trilinear interpolation in the grid's cells
// (the interpolation by which the solver fits the data points).
#include <map>

#include <pybind11/stl.h>

#include "implicitation/core/implicit_data_manager.h"
#include "implicitation/core/scalar_function_computer.h"
#include "platform/explicit/smallest_acceptable_or_median_distance.h"
#include "platform/geometry/nn_search.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/vtk_file.h"
#include "python/src/bindings.h"
#include "python/src/horizon_data.h"
#include "python/src/orientation_data.h"
#include "python/src/solve_report.h"

namespace lithra {
namespace python {
namespace {

// BUILD tags every error the constructor throws, so the Python user sees which call rejected the
// input.
constexpr const char* BUILD = "lithra.implicit_structural_model";
// The computer writes the solved field under this attribute name and the constructor looks it up
// by the same name afterwards, so both uses must stay in step.
constexpr absl::string_view FIELD = "implicit_value";

// One solved 3-D field per object. The constructor checks the input, loads the data manager, sizes
// the grid and runs the solve. Every accessor afterwards reads the same grid from computer_ and
// the field_ attribute found on it.
class PyImplicitStructuralModel {
public:
    // Input is read and checked while the interpreter is held. It is then released for the box
    // checks, grid sizing, data loading and the solve, and is taken back only to cast smoothing.
    PyImplicitStructuralModel(const DoubleArray& box_array, const DoubleArray& points,
                              const IndexArray& horizons, const DoubleArray& thicknesses,
                              const py::object& weights, const py::object& cell_length,
                              const py::object& smoothing, const py::object& orientation_points,
                              const py::object& orientation_normals, double orientation_weight)
        : box_(to_box<3>(box_array, BUILD)), data_(std::make_unique<ImplicitDataManager<3>>()) {
        const auto data =
            read_horizon_data<3>(points, horizons, thicknesses, weights, BUILD);
        const auto orientations = read_orientation_data<3>(
            orientation_points, orientation_normals, orientation_weight, BUILD);
        // Kept past construction for horizon_values(). For example, thicknesses [10, 5] give [0,
        // -10, -15], so deeper horizons get lower field values.
        horizon_values_ = data.horizon_values;
        // Zero marks an absent cell_length: a given one must be positive, so zero can only mean
        // "not given" and selects the spacing derived from the data below.
        double length = 0;
        if (!cell_length.is_none()) {
            length = cell_length.cast<double>();
            if (!(length > 0) || !std::isfinite(length)) {
                throw QuarzelException("[", BUILD,
                                       "] cell_length must be a positive finite number.");
            }
        }
        // From here on the work uses C++ copies only, so other Python threads can run. A throw
        // below takes the interpreter back as this guard unwinds.
        py::gil_scoped_release release;
        for (std::size_t p = 0; p < data.points.size(); ++p) {
            if (!box_.contains(data.points[p])) {
                throw QuarzelException("[", BUILD, "] Point ", p, " lies outside the box.");
            }
        }
        for (std::size_t p = 0; p < orientations.points.size(); ++p) {
            if (!box_.contains(orientations.points[p])) {
                throw QuarzelException("[", BUILD, "] Orientation point ", p,
                                       " lies outside the box.");
            }
        }
        // The spacing comes from the value points alone; orientation points play no part in sizing
        // the grid.
        if (length == 0) {
            // The data spacing, as the structural model impliciter sizes its grids.
            length = detail::smallest_acceptable_or_median_distance<3>(
                box_, NNSearch<3>{data.points});
        }
        // One uuid per horizon, with sets[h] paired with horizon_values_[h], so a point's horizon
        // index selects its set in the loop below.
        std::vector<uuid> sets(horizon_values_.size());
        for (std::size_t h = 0; h < sets.size(); ++h)
            data_->set_data_value(sets[h], horizon_values_[h]);
        // One point set per horizon and weight.
        std::map<std::pair<index_t, double>, std::unique_ptr<PointSet<3>>> groups;
        for (std::size_t p = 0; p < data.points.size(); ++p) {
            auto& group = groups[{data.horizons[p], data.weights[p]}];
            // operator[] inserts an empty pointer for a new (horizon, weight) key, so each set is
            // created the first time its key appears.
            if (!group)
                group = PointSet<3>::create();
            PointSetBuilder<3>::create(*group)->create_point(data.points[p]);
        }
        // The map is ordered, so sets are added by increasing horizon index and then by weight.
        for (const auto& group : groups)
            data_->add_data_pointset(sets[group.first.first], *group.second,
                                     group.first.second);
        // All orientations go into one set with the single shared weight; with no orientations
        // none is added.
        if (!orientations.points.empty()) {
            auto set = PointSet<3>::create();
            auto builder = PointSetBuilder<3>::create(*set);
            for (const auto& point : orientations.points)
                builder->create_point(point);
            // The field grows upwards, towards the younger strata: the way
            // the normals point.
            data_->add_orientation_pointset(*set, orientations.normals, orientations.weight);
        }
        // The data manager is a member rather than a local, so it lives as long as computer_,
        // which is built from it.
        computer_ = std::make_unique<ScalarFunctionComputer<3>>(*data_, box_, length);
        if (!smoothing.is_none()) {
            // smoothing is a Python object, so casting it needs the interpreter, which is released
            // in this scope.
            py::gil_scoped_acquire acquire;
            computer_->set_smoothing(smoothing.cast<double>());
        }
        computer_->compute_scalar_function(FIELD);
        const auto& grid = computer_->grid_with_results();
        // Every later read of the field goes through this attribute, looked up once after the
        // solve.
        field_ = grid.grid_vertex_attribute_manager().find_attribute<double>(FIELD);
    }

    // The input is converted while the interpreter is held. The interpolation then runs without
    // it, writing through a pointer into result, which stays alive until returned.
    DoubleArray values(const DoubleArray& points) const {
        const auto positions =
            to_points<3>(points, "ImplicitStructuralModel.values", "points");
        DoubleArray result(static_cast<py::ssize_t>(positions.size()));
        double* out = result.mutable_data();
        py::gil_scoped_release release;
        for (std::size_t p = 0; p < positions.size(); ++p)
            out[p] = value(positions[p]);
        return result;
    }

    // The loops run z fastest, matching C order for shape (nx, ny, nz): node (i, j, k) lands at
    // (i*ny + j)*nz + k. For example, shape (2, 3, 4) puts node (1, 2, 3) at 23.
    DoubleArray values_on_grid(const std::vector<long long>& shape) const {
        const auto axes =
            grid_axes<3>(box_, shape, "ImplicitStructuralModel.values_on_grid");
        DoubleArray result({static_cast<py::ssize_t>(shape[0]),
                            static_cast<py::ssize_t>(shape[1]),
                            static_cast<py::ssize_t>(shape[2])});
        double* out = result.mutable_data();
        py::gil_scoped_release release;
        std::size_t index = 0;
        for (const double x : axes[0]) {
            for (const double y : axes[1]) {
                for (const double z : axes[2])
                    out[index++] = value(Point<3>{{x, y, z}});
            }
        }
        return result;
    }

    // grid_values: the field at the solver's grid nodes, shape (nx, ny, nz).
    DoubleArray grid_values() const {
        // Reads the solver's nodes directly, with no interpolation, in the same C order as
        // values_on_grid; the interpreter stays held.
        const auto& grid = computer_->grid_with_results();
        std::array<index_t, 3> counts;
        for (local_index_t axis = 0; axis < 3; ++axis)
            counts[axis] = grid.nb_vertices_in_direction(axis);
        DoubleArray result({static_cast<py::ssize_t>(counts[0]),
                            static_cast<py::ssize_t>(counts[1]),
                            static_cast<py::ssize_t>(counts[2])});
        double* out = result.mutable_data();
        std::size_t index = 0;
        for (index_t i = 0; i < counts[0]; ++i) {
            for (index_t j = 0; j < counts[1]; ++j) {
                for (index_t k = 0; k < counts[2]; ++k)
                    out[index++] = field_->value(grid.vertex_index({i, j, k}));
            }
        }
        return result;
    }

    // Positions of the grid lines along one axis, one per node, in index order.
    DoubleArray grid_points_axis(local_index_t axis) const {
        const auto& grid = computer_->grid_with_results();
        DoubleArray result(static_cast<py::ssize_t>(grid.nb_vertices_in_direction(axis)));
        for (index_t line = 0; line < grid.nb_vertices_in_direction(axis); ++line)
            result.mutable_data()[line] = grid.grid_line_position(axis, line);
        return result;
    }

    DoubleArray horizon_values() const {
        DoubleArray result(static_cast<py::ssize_t>(horizon_values_.size()));
        std::copy(horizon_values_.begin(), horizon_values_.end(), result.mutable_data());
        return result;
    }

    // Two rows, min corner then max corner.
    DoubleArray box() const { return to_points_array<3>({box_.min(), box_.max()}); }

    py::dict solve_report() const { return report_dict(computer_->last_report()); }

    std::vector<std::string> save_vtk(const std::string& filename) const {
        return lithra::save_vtk(computer_->grid_with_results(), filename);
    }

private:
    // value: trilinear interpolation in the grid cell holding the point; NaN
    // outside the grid.
    double value(const Point<3>& point) const {
        const auto& grid = computer_->grid_with_results();
        std::array<index_t, 3> low;
        std::array<double, 3> t;
        for (local_index_t axis = 0; axis < 3; ++axis) {
            const double length = grid.cell_length_in_direction(axis);
            // Position in cell units from the grid origin. For example, origin 0, cell length 10
            // and coordinate 25 give 2.5.
            const double position = (point.value(axis) - grid.origin().value(axis)) / length;
            const index_t nb_cells = grid.nb_vertices_in_direction(axis) - 1;
            // The negated test also rejects NaN coordinates.
            if (!(position >= 0) || position > nb_cells)
                return std::nan("");
            // Clamping makes a point exactly on the last node use the last cell with t = 1 rather
            // than a cell past the end. For example, 4 cells and position 4 give low 3, t 1.
            low[axis] = std::min(static_cast<index_t>(position), nb_cells - 1);
            t[axis] = position - low[axis];
        }
        double result = 0;
        // Bit `axis` of corner picks the low or high node on that axis. The weight is the product
        // of t or 1 - t, and the eight weights sum to 1.
        for (index_t corner = 0; corner < 8; ++corner) {
            double weight = 1;
            std::array<index_t, 3> vertex;
            for (local_index_t axis = 0; axis < 3; ++axis) {
                const bool high = (corner >> axis) & 1;
                vertex[axis] = low[axis] + high;
                weight *= high ? t[axis] : 1 - t[axis];
            }
            // A corner with zero weight adds nothing, so its node is not read; a point on a node
            // reads only that node.
            if (weight != 0)
                result += weight * field_->value(grid.vertex_index(vertex));
        }
        return result;
    }

    BoundingBox<3> box_;
    std::vector<double> horizon_values_;
    // Owns the horizon point sets and orientations the computer solves from.
    std::unique_ptr<ImplicitDataManager<3>> data_;
    std::unique_ptr<ScalarFunctionComputer<3>> computer_;
    // The attribute holding the solved values on computer_'s grid, read by value() and
    // grid_values().
    std::shared_ptr<const ReadOnlyAttribute<double>> field_;
};

}  // namespace

// Optional arguments default to None or 1.0, which the constructor treats as absent or as the unit
// orientation weight.
void bind_structural_model(py::module_& module) {
    py::class_<PyImplicitStructuralModel>(module, "ImplicitStructuralModel", R"doc(
The field of a block (a box) solved on a regular grid over it.)doc")
        .def(py::init<const DoubleArray&, const DoubleArray&, const IndexArray&,
                      const DoubleArray&, const py::object&, const py::object&,
                      const py::object&, const py::object&, const py::object&, double>(),
             py::arg("box"), py::arg("points"), py::arg("horizons"), py::arg("thicknesses"),
             py::arg("weights") = py::none(), py::arg("cell_length") = py::none(),
             py::arg("smoothing") = py::none(), py::arg("orientation_points") = py::none(),
             py::arg("orientation_normals") = py::none(), py::arg("orientation_weight") = 1.0)
        .def("values", &PyImplicitStructuralModel::values, py::arg("points"),
             "The field at (n, 3) points; NaN outside the grid.")
        .def("values_on_grid", &PyImplicitStructuralModel::values_on_grid, py::arg("shape"),
             "The field on a (nx, ny, nz) grid of nodes spanning the box (np.linspace "
             "along each axis, indexing 'ij').")
        .def_property_readonly("grid_values", &PyImplicitStructuralModel::grid_values,
                               "The field at the solver's grid nodes, (nx, ny, nz).")
        .def_property_readonly(
            "grid_axes",
            [](const PyImplicitStructuralModel& self) {
                // The tuple is rebuilt on each access: three fresh arrays, one per axis.
                return py::make_tuple(self.grid_points_axis(0), self.grid_points_axis(1),
                                      self.grid_points_axis(2));
            },
            "The solver's grid node positions along x, y and z.")
        .def_property_readonly("horizon_values", &PyImplicitStructuralModel::horizon_values,
                               "The field value of each horizon, top first.")
        .def_property_readonly("box", &PyImplicitStructuralModel::box)
        .def_property_readonly("solve_report", &PyImplicitStructuralModel::solve_report,
                               "Figures of the solve: iterations, residual, data misfit, "
                               "smoothing used, whether it was chosen, its score and the "
                               "smoothings tried with theirs, seconds.")
        .def("save_vtk", &PyImplicitStructuralModel::save_vtk, py::arg("filename"),
             "Writes the solver's grid with the field (.vti); returns the file names.");
}

}  // namespace python
}  // namespace lithra
