// cross_section.h: CrossSection, a geological 2D section: a Section whose
// lines may be grouped into model horizons (the traces of geological
// interfaces).
//
//   CrossSection cross_section;
//   CrossSectionBuilder builder{cross_section};
//   const uuid horizon = builder.add_horizon();
//   builder.add_line_in_horizon(line_id, horizon);
//   for (const Line<2>& line :
//   cross_section.horizon_lines(cross_section.horizon(horizon))) {}
//
// Its horizons (the Horizons<2> part: nb_horizons(), horizons(), horizon())
// are components of this model, distinct from the horizons of the horizons
// stack that an ImplicitCrossSection adds. Changed only through
// CrossSectionBuilder. Movable; copies through clone().
#pragma once

#include "platform/geosciences/horizons.h"
#include "platform/model/section.h"

namespace lithra {

class CrossSectionBuilder;

class CrossSection : public Section, public Horizons<2> {
public:
    CrossSection();
    // A cross-section made of an explicit section (as a modeler returns it),
    // with no horizon yet.
    explicit CrossSection(Section&& section);
    ~CrossSection() override;
    CrossSection(CrossSection&& other) noexcept;
    CrossSection& operator=(CrossSection&& other) noexcept;

    // clone: deep copy of the section, its horizons and their lines, with the
    // same uuids.
    CrossSection clone() const;

    // horizon_lines: the lines grouped in the horizon, in the order they were
    // added. Throws QuarzelException when the horizon is not this model's.
    ComponentRange<Line<2>> horizon_lines(const Horizon<2>& horizon) const;

protected:
    void copy_cross_section(const CrossSection& from);

private:
    friend class CrossSectionBuilder;
    // group_line_in_horizon: see CrossSectionBuilder::add_line_in_horizon.
    void group_line_in_horizon(const uuid& line, const uuid& horizon);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
