// claudius.h: a real seismic interpretation of four horizons (data/claudius,
// see its README) made into an implicit structural model of its survey box,
// and the figures that say how well the model fits the picks.
//
//   const auto data = demo::load_claudius();
//   demo::ClaudiusModel model = demo::build_claudius_model(data, {100, 145, 71});
//   double misfit = demo::rms_misfit(model, data.picks, all_indices(data));
//   save_vtk(model.grid, "out/claudius_field");          // the field on a grid
//
// The model has one block, the survey box, meshed by the tetrahedra of a
// regular grid with the given numbers of nodes; the four horizons form one
// stack from the shallowest (value 0 in the file) to the deepest (value
// 330), each unit as thick as the difference of its horizons' values: the
// field's iso-values are spaced as the file's values, but grow upwards
// (0, -60, -250, -330 up to a common offset). Every pick has weight 1;
// the orientation rows enter as orientation points of the block, their
// normals turned towards the younger (shallower) horizons.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry/bounding_box.h"
#include "platform/geosciences/implicit_structural_model.h"
#include "platform/mesh/light_regular_grid.h"

namespace lithra {
namespace demo {

struct HorizonPick {
    Point<3> position;
    double value;  // the horizon's value in the file
};

struct OrientationRow {
    Point<3> position;
    Vector<3> normal;  // as in the file: towards increasing values, downwards
};

struct ClaudiusData {
    std::vector<HorizonPick> picks;
    std::vector<OrientationRow> orientations;
    BoundingBox<3> box;         // the survey box given with the data
    std::vector<double> values; // the horizons' values in the file, ascending
};

// data_directory is $LITHRA_DATA_DIR when set, else the data/ folder of the
// source tree the program was built from.
std::string data_directory();

// load_claudius reads the value rows and the orientation rows (which carry
// a normal and no value). Throws QuarzelException when the files are
// missing or malformed.
ClaudiusData load_claudius();

// split_picks shuffles the pick indices with a fixed seed (the same split on
// every machine) and returns {kept, held out}, `held_out_fraction` of them
// held out.
std::array<std::vector<index_t>, 2> split_picks(index_t nb_picks, double held_out_fraction,
                                                std::uint32_t seed);

struct ClaudiusModel {
    ImplicitStructuralModel model;
    uuid block;
    std::vector<uuid> horizons;    // in the order of data.values
    std::vector<double> isovalues; // the field's value on each of them
    LightRegularGrid<3> grid;      // the block's grid, carrying the field
    double build_seconds;          // the impliciter's build alone
    double smoothing;              // the smoothing the solve used
    index_t nb_solver_unknowns;    // the unknowns of the block's solver grid
};

// The weight of each orientation row by default: against picks of weight 1,
// it brings the field's gradient at the rows from 9 degrees RMS off their
// normals to 4 without moving the error on held-out picks (measured with
// claudius_bench --orientation-weight: 1 gives 8 degrees, 10 gives 5, and a
// million pins the gradient's size too, at 17 degrees and a worse hold-out).
inline constexpr double DEFAULT_ORIENTATION_WEIGHT = 100;

// build_claudius_model fits the picks whose indices are given (all when
// empty) and every orientation row, with `orientation_weight` each (left
// out at 0), on a block meshed with `nodes` grid nodes per axis.
ClaudiusModel build_claudius_model(const ClaudiusData& data,
                                   const std::array<index_t, 3>& nodes,
                                   const std::vector<index_t>& picks = {},
                                   double orientation_weight = DEFAULT_ORIENTATION_WEIGHT);

// rms_misfit: the root mean square, over the given picks, of the field at the
// pick minus its horizon's iso-value (value units). Throws QuarzelException
// when a pick lies outside the block.
double rms_misfit(const ClaudiusModel& model, const ClaudiusData& data,
                  const std::vector<index_t>& picks);

// orientation_angle_rms: the root mean square, over the orientation rows, of
// the angle in degrees between each row's normal and the field's gradient
// (central differences 10 m apart through the block mesh, turned to point
// the way the file's normals do). Throws QuarzelException when a row lies
// outside the block.
double orientation_angle_rms(const ClaudiusModel& model, const ClaudiusData& data);

}  // namespace demo
}  // namespace lithra
