/*
 * Keeps CrossSection's horizon groupings in a private table that maps each horizon uuid to its
 * line uuids in insertion order. group_line_in_horizon is the table's only writer. horizon_lines
 * resolves each stored uuid to the section's line.
 */
#include "platform/geosciences/cross_section.h"

#include <algorithm>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {

struct CrossSection::Impl {
    absl::flat_hash_map<uuid, std::vector<uuid>> horizon_lines;
};

CrossSection::CrossSection() : impl_(new Impl) {}
CrossSection::CrossSection(Section&& section) : Section(std::move(section)), impl_(new Impl) {}
CrossSection::~CrossSection() = default;
CrossSection::CrossSection(CrossSection&& other) noexcept = default;
CrossSection& CrossSection::operator=(CrossSection&& other) noexcept = default;

CrossSection CrossSection::clone() const {
    CrossSection copy;
    copy.copy_cross_section(*this);
    return copy;
}

void CrossSection::copy_cross_section(const CrossSection& from) {
    copy_section(from);
    copy_horizons(from);
    // The table is copied, not shared, so later groupings in the clone leave the original
    // unchanged.
    impl_.reset(new Impl(*from.impl_));
}

ComponentRange<Line<2>> CrossSection::horizon_lines(const Horizon<2>& horizon) const {
    if (!has_horizon(horizon.id())) {
        throw QuarzelException(
            "[CrossSection::horizon_lines] The cross-section has no "
            "horizon with uuid ",
            horizon.id().string(), ".");
    }
    std::vector<const Line<2>*> lines;
    auto found = impl_->horizon_lines.find(horizon.id());
    // A horizon of this model with no grouped line yields an empty range, not an exception.
    if (found != impl_->horizon_lines.end()) {
        for (const auto& id : found->second)
            lines.push_back(&line(id));
    }
    return ComponentRange<Line<2>>{std::move(lines)};
}

void CrossSection::group_line_in_horizon(const uuid& line, const uuid& horizon) {
    auto& table = impl_->horizon_lines;
    // Removes the line from every horizon before adding it, so a line ends up in at most one.
    // Regrouping it in the same horizon moves it to the end of that horizon's list.
    for (auto& entry : table) {
        auto& lines = entry.second;
        lines.erase(std::remove(lines.begin(), lines.end(), line), lines.end());
    }
    table[horizon].push_back(line);
}

}  // namespace lithra
