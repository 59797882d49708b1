// implicit_structural_model_impl.h: the state an ImplicitStructuralModel adds
// to its StructuralModel, shared with ImplicitStructuralModelBuilder.
//
//   impl.horizon_values[horizon.id()] = 10.0;
//   impl.trees.clear();                    // query trees rebuilt on demand
#pragma once

#include <memory>

#include <absl/container/flat_hash_map.h>

#include "platform/geosciences/detail/tetrahedron_locator.h"
#include "platform/geosciences/implicit_structural_model.h"

namespace lithra {

struct ImplicitStructuralModel::Impl {
    // QueryTree: the locator of one block and the mesh it was built on; a
    // block given another mesh no longer matches and gets a new locator.
    struct QueryTree {
        const SolidMesh<3>* mesh{nullptr};
        std::unique_ptr<detail::TetrahedronLocator> locator;
    };

    HorizonsStack<3> stack;
    absl::flat_hash_map<uuid, double> horizon_values;
    // Filled lazily by the const implicit_value.
    mutable absl::flat_hash_map<uuid, QueryTree> trees;
};

}  // namespace lithra
