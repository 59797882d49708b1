// cross_section_builder.h: the only way to change a CrossSection: a
// SectionBuilder for its components plus its horizons.
//
//   CrossSectionBuilder builder{cross_section};
//   const uuid horizon = builder.add_horizon();
//   builder.set_horizon_name(horizon, "top reservoir");
//   builder.add_line_in_horizon(line, horizon);
//
// Arguments are checked as in SectionBuilder: a uuid naming nothing of the
// expected kind throws QuarzelException before any change. The builder
// refers to the cross-section, which must outlive it.
#pragma once

#include "platform/geosciences/cross_section.h"
#include "platform/model/section_builder.h"

namespace lithra {

class CrossSectionBuilder : public SectionBuilder, public HorizonsBuilder<2> {
public:
    explicit CrossSectionBuilder(CrossSection& cross_section);

    // add_line_in_horizon groups the line in the horizon; a line belongs to
    // at most one horizon, so an earlier grouping of the line is replaced.
    void add_line_in_horizon(const uuid& line, const uuid& horizon);

private:
    CrossSection& cross_section_;
};

}  // namespace lithra
