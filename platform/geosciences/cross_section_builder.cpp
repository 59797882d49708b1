/*
 * Checks a grouping request against the cross-section and then hands it to
 * CrossSection::group_line_in_horizon, which this builder reaches as a friend.
 */
#include "platform/geosciences/cross_section_builder.h"

#include "platform/basic/quarzel_exception.h"

namespace lithra {

CrossSectionBuilder::CrossSectionBuilder(CrossSection& cross_section)
    : SectionBuilder(cross_section),
      HorizonsBuilder<2>(cross_section),
      cross_section_(cross_section) {}

void CrossSectionBuilder::add_line_in_horizon(const uuid& line, const uuid& horizon) {
    if (!cross_section_.has_line(line)) {
        throw QuarzelException(
            "[CrossSectionBuilder::add_line_in_horizon] The "
            "cross-section has no line with uuid ",
            line.string(), ".");
    }
    if (!cross_section_.has_horizon(horizon)) {
        throw QuarzelException(
            "[CrossSectionBuilder::add_line_in_horizon] The "
            "cross-section has no horizon with uuid ",
            horizon.string(), ".");
    }
    // Both checks run before this call, so a uuid that names nothing throws and leaves the
    // groupings unchanged.
    cross_section_.group_line_in_horizon(line, horizon);
}

}  // namespace lithra
