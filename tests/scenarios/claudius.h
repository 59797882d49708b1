// claudius.h: the public seismic interpretation of four horizons, read from
// the data/ folder of the repository, for tests, the demo and benchmarks on
// real data.
//
//   auto data = scenarios::load_claudius();
//   for (const auto& pick : data.points) { ... pick.position, pick.value ... }
//
// Only the value rows are kept (the few orientation rows carry no value).
#pragma once

#include <string>
#include <vector>

#include "platform/geometry/bounding_box.h"

namespace lithra {
namespace scenarios {

struct HorizonPick {
    Point<3> position;
    double value;
};

struct ClaudiusData {
    std::vector<HorizonPick> points;
    BoundingBox<3> box;  // the survey box given with the data
};

// data_directory is $LITHRA_DATA_DIR when set, else the data/ folder of the
// source tree the program was built from.
std::string data_directory();

// load_claudius throws QuarzelException when the files are missing or malformed.
ClaudiusData load_claudius();

}  // namespace scenarios
}  // namespace lithra
