// stratigraphic_model_impl.h: the state a StratigraphicModel adds to its
// ImplicitStructuralModel (location trees per block), shared with its
// builder and the conversion from an implicit model.
//
//   const auto& locator = impl.locator(model, block, "operation");
//   impl.trees.erase(block.id());          // after a change of the block
#pragma once

#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/strings/string_view.h>

#include "platform/geometry/tetrahedron.h"
#include "platform/geosciences/detail/tetrahedron_locator.h"
#include "platform/geosciences/stratigraphic_model.h"

namespace lithra {
namespace detail {

// stratigraphic_tetrahedra: the stratigraphic images of the block's
// tetrahedra, in index order. Throws QuarzelException ("[<operation>] ...") when the block mesh lacks coordinates or when an image
// is flat or does not keep its tetrahedron's orientation.
std::vector<Tetrahedron> stratigraphic_tetrahedra(const StratigraphicModel& model,
                                                  const Block<3>& block,
                                                  absl::string_view operation);

}  // namespace detail

struct StratigraphicModel::Impl {
    struct Tree {
        const SolidMesh<3>* mesh{nullptr};
        std::unique_ptr<detail::TetrahedronLocator> locator;
    };
    // locator: the block's tree, built (and the block checked) on first use.
    const detail::TetrahedronLocator& locator(const StratigraphicModel& model,
                                              const Block<3>& block,
                                              absl::string_view operation) const;

    // Filled lazily by the const queries.
    mutable absl::flat_hash_map<uuid, Tree> trees;
};

}  // namespace lithra
