/*
 * Implements StructuralModel's grouping of BRep surfaces into horizons: a map from horizon uuid to
 * the ordered uuids of its surfaces, kept in a pimpl. The builder calls group_surface_in_horizon,
 * which first removes the surface from every group, so a surface sits in at most one horizon.
 * horizon_surfaces resolves the stored uuids through the BRep, and clone copies the BRep, the
 * horizons and the map together.
 */
#include "platform/geosciences/structural_model.h"

#include <algorithm>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {

struct StructuralModel::Impl {
    absl::flat_hash_map<uuid, std::vector<uuid>> horizon_surfaces;
};

StructuralModel::StructuralModel() : impl_(new Impl) {}
StructuralModel::StructuralModel(BRep&& brep) : BRep(std::move(brep)), impl_(new Impl) {}
StructuralModel::~StructuralModel() = default;
StructuralModel::StructuralModel(StructuralModel&& other) noexcept = default;
StructuralModel& StructuralModel::operator=(StructuralModel&& other) noexcept = default;

StructuralModel StructuralModel::clone() const {
    StructuralModel copy;
    copy.copy_structural_model(*this);
    return copy;
}

void StructuralModel::copy_structural_model(const StructuralModel& from) {
    copy_brep(from);
    copy_horizons(from);
    // The map holds only uuids, so a plain copy of Impl is enough once copy_brep and copy_horizons
    // have kept the same uuids.
    impl_.reset(new Impl(*from.impl_));
}

ComponentRange<Surface<3>> StructuralModel::horizon_surfaces(
    const Horizon<3>& horizon) const {
    if (!has_horizon(horizon.id())) {
        throw QuarzelException(
            "[StructuralModel::horizon_surfaces] The model has no horizon with uuid ",
            horizon.id().string(), ".");
    }
    std::vector<const Surface<3>*> surfaces;
    // A horizon that has no surface yet has no entry and gives an empty range.
    auto found = impl_->horizon_surfaces.find(horizon.id());
    if (found != impl_->horizon_surfaces.end()) {
        for (const auto& id : found->second)
            surfaces.push_back(&surface(id));
    }
    return ComponentRange<Surface<3>>{std::move(surfaces)};
}

void StructuralModel::group_surface_in_horizon(const uuid& surface, const uuid& horizon) {
    forget_surface(surface);
    impl_->horizon_surfaces[horizon].push_back(surface);
}

void StructuralModel::forget_surface(const uuid& surface) {
    for (auto& entry : impl_->horizon_surfaces) {
        auto& surfaces = entry.second;
        surfaces.erase(std::remove(surfaces.begin(), surfaces.end(), surface),
                       surfaces.end());
    }
}

}  // namespace lithra
