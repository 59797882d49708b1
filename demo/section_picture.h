// section_picture.h: a drawing of an implicit cross-section (PNG and SVG):
// surfaces coloured by the implicit field with its colour bar, the
// horizons' iso-lines, the faults and the data points, on axes in section
// coordinates.
//
//   demo::save_section_pictures(result, isovalues, faults, data_points, "out/section");
//   // writes out/section.png and out/section.svg
#pragma once

#include <string>
#include <vector>

#include "platform/geosciences/implicit_cross_section.h"

namespace lithra {
namespace demo {

// save_section_pictures: both axes at the same scale, in metres; throws
// QuarzelException when a file cannot be written. Returns the files written.
std::vector<std::string> save_section_pictures(const ImplicitCrossSection& section,
                                               const std::vector<double>& isovalues,
                                               const std::vector<std::vector<Point<2>>>& faults,
                                               const std::vector<Point<2>>& data_points,
                                               const std::string& path_stem);

}  // namespace demo
}  // namespace lithra
