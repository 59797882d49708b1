/*
 * Reads the survey box, value picks and orientation rows of the Claudius data set, builds a
 * one-block implicit model from them, and measures its fit. load_claudius returns the sorted list
 * of distinct values. build_claudius_model and rms_misfit both map a pick to its horizon by a
 * lower_bound into that list, so horizons, isovalues and values share one order. split_picks gives
 * index lists that feed both the build and rms_misfit. After the build, the block's field is
 * copied back by index onto its grid, which relies on the mesh keeping the grid's vertex
 * numbering.
 */
#include "demo/claudius.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include <absl/strings/numbers.h>
#include <absl/strings/str_split.h>

#include "implicitation/impliciters/structural_model_impliciter.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/structural_model_builder.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/numerics/detail/curvature_solver.h"

namespace lithra {
namespace demo {

std::string data_directory() {
    // The environment variable, when set, takes precedence over the folder fixed at build time.
    if (const char* directory = std::getenv("LITHRA_DATA_DIR")) {
        return directory;
    }
    return LITHRA_DEFAULT_DATA_DIR;
}

ClaudiusData load_claudius() {
    const std::string folder = data_directory() + "/claudius/";
    ClaudiusData data;

    std::ifstream box_file(folder + "claudius_bbox.txt");
    if (!box_file) {
        throw QuarzelException("[load_claudius] Cannot open ", folder,
                               "claudius_bbox.txt.");
    }
    // The box is grown from exactly two corners of three numbers each; a short or non-numeric file
    // throws.
    for (int corner = 0; corner < 2; ++corner) {
        std::array<double, 3> xyz{};
        if (!(box_file >> xyz[0] >> xyz[1] >> xyz[2])) {
            throw QuarzelException("[load_claudius] Malformed claudius_bbox.txt.");
        }
        data.box.add_point(Point<3>{xyz});
    }

    std::ifstream csv(folder + "claudius.csv");
    if (!csv) {
        throw QuarzelException("[load_claudius] Cannot open ", folder, "claudius.csv.");
    }
    std::string line;
    std::getline(csv, line);  // header
    index_t line_number = 1;
    while (std::getline(csv, line)) {
        ++line_number;
        // Empty fields are kept in the split, so a blank value column arrives as an empty
        // fields[4]. Columns 1–3 hold x, y, z, column 4 the value, and columns 6–8 the normal;
        // columns 0 and 5 are not read.
        const std::vector<absl::string_view> fields = absl::StrSplit(line, ',');
        if (fields.size() < 6) {
            throw QuarzelException("[load_claudius] Line ", line_number,
                                   " of claudius.csv has too few columns.");
        }
        std::array<double, 3> xyz{};
        // A row with no value must be an orientation row: it needs at least 9 columns and six
        // parsable numbers.
        if (fields[4].empty()) {
            std::array<double, 3> normal{};
            if (fields.size() < 9 || !absl::SimpleAtod(fields[1], &xyz[0]) ||
                !absl::SimpleAtod(fields[2], &xyz[1]) ||
                !absl::SimpleAtod(fields[3], &xyz[2]) ||
                !absl::SimpleAtod(fields[6], &normal[0]) ||
                !absl::SimpleAtod(fields[7], &normal[1]) ||
                !absl::SimpleAtod(fields[8], &normal[2])) {
                throw QuarzelException("[load_claudius] Line ", line_number,
                                       " of claudius.csv has neither a value nor a normal.");
            }
            data.orientations.push_back({Point<3>{xyz}, Vector<3>{normal}});
            continue;
        }
        double value = 0;
        if (!absl::SimpleAtod(fields[1], &xyz[0]) ||
            !absl::SimpleAtod(fields[2], &xyz[1]) ||
            !absl::SimpleAtod(fields[3], &xyz[2]) ||
            !absl::SimpleAtod(fields[4], &value)) {
            throw QuarzelException("[load_claudius] Line ", line_number,
                                   " of claudius.csv has a malformed number.");
        }
        data.picks.push_back({Point<3>{xyz}, value});
        // Values are deduplicated by exact equality and sorted after the loop. That gives the
        // ascending list that later lower_bound lookups rely on, since every pick's value is in
        // it.
        if (std::find(data.values.begin(), data.values.end(), value) == data.values.end())
            data.values.push_back(value);
    }
    std::sort(data.values.begin(), data.values.end());
    return data;
}

std::array<std::vector<index_t>, 2> split_picks(index_t nb_picks, double held_out_fraction,
                                                std::uint32_t seed) {
    std::vector<index_t> order(nb_picks);
    for (index_t i = 0; i < nb_picks; ++i)
        order[i] = i;
    // Fisher-Yates on the engine's raw output, whose sequence the standard
    // fixes (std::shuffle's use of it is left to each library).
    std::mt19937 engine{seed};
    // Swaps from the last slot down to slot 1, each with a slot drawn from [0, i). The order
    // depends only on the seed and the engine's output.
    for (index_t i = nb_picks; i > 1; --i)
        std::swap(order[i - 1], order[engine() % i]);
    // For example, 0.1 of 1000 picks gives 100 held out, while a fraction of 0.9 holds out nine
    // tenths.
    const auto held_out =
        static_cast<index_t>(std::lround(held_out_fraction * nb_picks));
    std::array<std::vector<index_t>, 2> split;
    // The first held_out shuffled indices form split[1], the rest split[0]. Both are sorted
    // ascending, so equal seeds give equal vectors.
    split[1].assign(order.begin(), order.begin() + held_out);
    split[0].assign(order.begin() + held_out, order.end());
    std::sort(split[0].begin(), split[0].end());
    std::sort(split[1].begin(), split[1].end());
    return split;
}

ClaudiusModel build_claudius_model(const ClaudiusData& data,
                                   const std::array<index_t, 3>& nodes,
                                   const std::vector<index_t>& picks,
                                   double orientation_weight) {
    // The block: the survey box, meshed by the tetrahedra of a regular grid.
    const auto& box = data.box;
    std::array<index_t, 3> cells{};
    std::array<double, 3> lengths{};
    for (local_index_t axis = 0; axis < 3; ++axis) {
        // n nodes give n - 1 cells spread evenly over the box. For example, {26, 37, 19} gives 25
        // x 36 x 18 cells.
        cells[axis] = nodes[axis] - 1;
        lengths[axis] = (box.max().value(axis) - box.min().value(axis)) / cells[axis];
    }
    LightRegularGrid<3> grid{box.min(), cells, lengths};
    StructuralModel structural_model;
    uuid block;
    {
        StructuralModelBuilder builder{structural_model};
        block = builder.add_block();
        builder.set_block_name(block, "survey box");
        builder.update_block_mesh(block, convert_grid_into_tetrahedral_solid(grid));
    }

    // The stack, shallowest horizon first.
    StructuralModelImpliciter impliciter{std::move(structural_model)};
    std::vector<uuid> horizons;
    {
        auto stack = impliciter.horizons_stack_builder();
        // There is one horizon per distinct value and one unit between each consecutive pair, so
        // the four values give three units.
        for (std::size_t h = 0; h < data.values.size(); ++h)
            horizons.push_back(stack.add_horizon());
        for (std::size_t h = 0; h + 1 < data.values.size(); ++h) {
            const uuid unit = stack.add_stratigraphic_unit();
            stack.set_horizon_above(horizons[h], unit);
            stack.set_horizon_under(horizons[h + 1], unit);
            // Thicknesses follow the sorted values: 60 - 0 = 60, 250 - 60 = 190 and 330 - 250 =
            // 80.
            impliciter.set_stratigraphic_unit_thickness(
                impliciter.horizons_stack().stratigraphic_unit(unit),
                data.values[h + 1] - data.values[h]);
        }
    }

    // One point set per horizon.
    std::vector<std::unique_ptr<PointSet<3>>> sets;
    std::vector<std::unique_ptr<PointSetBuilder<3>>> builders;
    for (std::size_t h = 0; h < horizons.size(); ++h) {
        sets.push_back(PointSet<3>::create());
        builders.push_back(PointSetBuilder<3>::create(*sets.back()));
    }
    const auto add = [&](index_t p) {
        const auto& pick = data.picks[p];
        // The pick's own value is in the list, so lower_bound lands on its horizon's index
        // exactly.
        const auto h = std::lower_bound(data.values.begin(), data.values.end(), pick.value) -
                       data.values.begin();
        builders[h]->create_point(pick.position);
    };
    // An empty index list means every pick is used.
    if (picks.empty()) {
        for (index_t p = 0; p < data.picks.size(); ++p)
            add(p);
    } else {
        for (const index_t p : picks)
            add(p);
    }
    // The builders are released before their point sets are handed on. The sets stay owned by sets
    // until the end of the function.
    builders.clear();
    const auto& working = impliciter.structural_model();
    for (std::size_t h = 0; h < horizons.size(); ++h) {
        impliciter.add_horizon_data_pointset_in_block(
            working.block(block), impliciter.horizons_stack().horizon(horizons[h]),
            *sets[h], 1.0);
    }

    // The file's normals point down, towards its larger values: the deeper,
    // older horizons. The impliciter takes them towards the younger ones.
    if (orientation_weight > 0 && !data.orientations.empty()) {
        auto points = PointSet<3>::create();
        auto points_builder = PointSetBuilder<3>::create(*points);
        std::vector<Vector<3>> normals;
        for (const auto& row : data.orientations) {
            points_builder->create_point(row.position);
            // Negated so that each normal points upwards, towards the younger horizons.
            normals.push_back(row.normal * -1.0);
        }
        impliciter.add_orientation_pointset_in_block(working.block(block), *points, normals,
                                                     orientation_weight);
    }

    // Only the impliciter's build is timed, not the setup above or the copy below.
    const auto start = std::chrono::steady_clock::now();
    ImplicitStructuralModel model = impliciter.build();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const auto* report = impliciter.last_solve_report(working.block(block));

    // isovalues follow horizons, hence the ascending order of data.values.
    std::vector<double> isovalues;
    for (const uuid& horizon : horizons) {
        isovalues.push_back(
            *model.horizon_implicit_value(model.horizons_stack().horizon(horizon)));
    }
    // The block mesh keeps the grid's vertex numbering: copy the field back
    // onto the grid for a compact file.
    const auto& mesh = model.block(block).mesh();
    const auto field = mesh.vertex_attribute_manager().find_attribute<double>(
        ImplicitStructuralModel::implicit_attribute_name);
    auto on_grid = grid.grid_vertex_attribute_manager()
                       .find_or_create_attribute<VariableAttribute, double>(
                           ImplicitStructuralModel::implicit_attribute_name, 0.0);
    // The field is copied by vertex index, which only holds if the mesh and the grid count the
    // same vertices.
    if (mesh.nb_vertices() != grid.nb_grid_vertices()) {
        throw QuarzelException(
            "[build_claudius_model] The block mesh lost its grid numbering.");
    }
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v)
        on_grid->set_value(v, field->value(v));
    return ClaudiusModel{std::move(model),     block,   std::move(horizons),
                         std::move(isovalues), std::move(grid), seconds,
                         report->smoothing,    report->nb_unknowns};
}

// Each pick's misfit is the field at its position minus the isovalue of its horizon. The squares
// are averaged and then rooted.
double rms_misfit(const ClaudiusModel& model, const ClaudiusData& data,
                  const std::vector<index_t>& picks) {
    const auto& block = model.model.block(model.block);
    double sum = 0;
    for (const index_t p : picks) {
        const auto& pick = data.picks[p];
        const auto h = std::lower_bound(data.values.begin(), data.values.end(), pick.value) -
                       data.values.begin();
        const auto value = model.model.implicit_value(block, pick.position);
        if (!value) {
            throw QuarzelException("[rms_misfit] Pick ", p, " lies outside the block.");
        }
        const double misfit = *value - model.isovalues[h];
        sum += misfit * misfit;
    }
    // An empty pick list gives 0 rather than dividing by zero.
    return picks.empty() ? 0 : std::sqrt(sum / picks.size());
}

double orientation_angle_rms(const ClaudiusModel& model, const ClaudiusData& data) {
    const auto& block = model.model.block(model.block);
    // Samples 5 m either side of the row on each axis: the 10 m central difference.
    constexpr double STEP = 5;
    double sum = 0;
    for (const auto& row : data.orientations) {
        std::array<double, 3> gradient{};
        for (local_index_t axis = 0; axis < 3; ++axis) {
            auto above = row.position, below = row.position;
            above.set_value(axis, above.value(axis) + STEP);
            below.set_value(axis, below.value(axis) - STEP);
            const auto high = model.model.implicit_value(block, above);
            const auto low = model.model.implicit_value(block, below);
            if (!high || !low) {
                throw QuarzelException("[orientation_angle_rms] An orientation row lies "
                                       "outside the block.");
            }
            // The field grows upwards, the file's values downwards.
            gradient[axis] = (*low - *high) / (2 * STEP);
        }
        const Vector<3> field_gradient{gradient};
        const double cosine = field_gradient.dot(row.normal) /
                              (field_gradient.length() * row.normal.length());
        // The cosine is clamped into [-1, 1] so that rounding cannot push it outside acos's
        // domain.
        const double angle = std::acos(std::min(std::max(cosine, -1.0), 1.0)) * 180 / M_PI;
        sum += angle * angle;
    }
    // With no orientation rows the result is 0.
    return data.orientations.empty() ? 0 : std::sqrt(sum / data.orientations.size());
}

}  // namespace demo
}  // namespace lithra
