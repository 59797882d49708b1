// implicit_cross_section_impl.h: the state an ImplicitCrossSection adds to
// its CrossSection, shared with ImplicitCrossSectionBuilder.
//
//   impl.horizon_values[horizon.id()] = 10.0;
//   impl.trees.clear();                    // query trees rebuilt on demand
#pragma once

#include <memory>

#include <absl/container/flat_hash_map.h>

#include "platform/geosciences/detail/triangle_locator.h"
#include "platform/geosciences/implicit_cross_section.h"

namespace lithra {

struct ImplicitCrossSection::Impl {
    // QueryTree: the locator of one surface and the mesh it was built on; a
    // surface given another mesh no longer matches and gets a new locator.
    struct QueryTree {
        const TriangulatedSurface<2>* mesh{nullptr};
        std::unique_ptr<detail::TriangleLocator> locator;
    };

    HorizonsStack<2> stack;
    absl::flat_hash_map<uuid, double> horizon_values;
    // Filled lazily by the const implicit_value.
    mutable absl::flat_hash_map<uuid, QueryTree> trees;
};

}  // namespace lithra
