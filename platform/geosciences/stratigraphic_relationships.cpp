/*
 * Stores the direct above and under relations between components as two hash maps kept as inverses
 * of each other. The maps sit behind a pointer to Impl, so the type moves by moving that pointer
 * and copies only through copy_relationships. The queries are plain lookups. set_above first
 * refuses self-relations and cycles. It then removes the pairs that the new relation replaces from
 * both maps before inserting the new one, which keeps each map one-to-one.
 */
#include "platform/geosciences/stratigraphic_relationships.h"

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {

// Each key appears at most once per map, and above_of[x] = y holds exactly when under_of[y] = x.
struct StratigraphicRelationships::Impl {
    // above_of[x] is the component directly above x; under_of the reverse.
    absl::flat_hash_map<uuid, uuid> above_of;
    absl::flat_hash_map<uuid, uuid> under_of;
};

StratigraphicRelationships::StratigraphicRelationships() : impl_(new Impl) {}
StratigraphicRelationships::~StratigraphicRelationships() = default;
StratigraphicRelationships::StratigraphicRelationships(
    StratigraphicRelationships&& other) noexcept = default;
StratigraphicRelationships& StratigraphicRelationships::operator=(
    StratigraphicRelationships&& other) noexcept = default;

// A single lookup that returns no uuid for unknown ids as well.
absl::optional<uuid> StratigraphicRelationships::above(const uuid& id) const {
    auto found = impl_->above_of.find(id);
    if (found == impl_->above_of.end())
        return absl::nullopt;
    return found->second;
}

absl::optional<uuid> StratigraphicRelationships::under(const uuid& id) const {
    auto found = impl_->under_of.find(id);
    if (found == impl_->under_of.end())
        return absl::nullopt;
    return found->second;
}

void StratigraphicRelationships::copy_relationships(
    const StratigraphicRelationships& from) {
    // Deep-copies both maps into a new Impl, and reset frees the previous one.
    impl_.reset(new Impl(*from.impl_));
}

void StratigraphicRelationships::set_above(const uuid& upper, const uuid& lower,
                                           const char* where) {
    if (upper == lower) {
        throw QuarzelException("[", where, "] A component cannot lie above itself.");
    }
    // The chain above `upper` is a simple path (cycles are never stored), so
    // this walk ends; meeting `lower` on it means the relation closes a loop.
    for (auto current = above(upper); current; current = above(*current)) {
        if (*current == lower) {
            throw QuarzelException("[", where,
                                   "] This relation would make a cycle of above/under "
                                   "relations.");
        }
    }
    auto& above_of = impl_->above_of;
    auto& under_of = impl_->under_of;
    // Example: if B lay under A, the call set_above(X, B) removes A to B from both maps, so that A
    // keeps no stale under entry.
    auto old_upper = above_of.find(lower);
    if (old_upper != above_of.end()) {
        under_of.erase(old_upper->second);
        above_of.erase(old_upper);
    }
    // Likewise, the component formerly under `upper` loses its above entry. Without this, two
    // components could end up claiming the same upper.
    auto old_lower = under_of.find(upper);
    if (old_lower != under_of.end()) {
        above_of.erase(old_lower->second);
        under_of.erase(old_lower);
    }
    above_of[lower] = upper;
    under_of[upper] = lower;
}

}  // namespace lithra
