// faulted_section_impliciter.h: the faulted section (faulted_section.h)
// modelled, meshed and loaded into a cross-section impliciter: the horizons
// stack, the unit thicknesses and the data points of every surface.
//
//   const scenarios::FaultedSection scenario;
//   auto prepared = scenarios::prepare_faulted_section_impliciter(scenario);
//   ImplicitCrossSection result = prepared.impliciter.build();
#pragma once

#include <vector>

#include "implicitation/impliciters/cross_section_impliciter.h"
#include "tests/scenarios/faulted_section.h"

namespace lithra {
namespace scenarios {

struct PreparedFaultedSection {
    CrossSectionImpliciter impliciter;
    // Horizons of the stack, 0 at the bottom; units between them.
    std::vector<uuid> horizons;
    std::vector<uuid> units;
};

// build_faulted_cross_section: the section made by the explicit modeler from
// the box and the faults, with triangles of about target_edge_length.
CrossSection build_faulted_cross_section(const FaultedSection& scenario,
                                         double target_edge_length);

// prepare_faulted_section_impliciter adds the stack (top horizon first, so
// it is at 0), the unit thicknesses and the data points of each surface.
PreparedFaultedSection prepare_faulted_section_impliciter(const FaultedSection& scenario,
                                                          double target_edge_length = 40);

}  // namespace scenarios
}  // namespace lithra
