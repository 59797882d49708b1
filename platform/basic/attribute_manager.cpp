/*
 * Keeps the named attributes of one element kind in step with the element count. Each bookkeeping
 * call is forwarded to every attribute in name order. nb_elements_ tracks the result, so later
 * creations and adoptions start at the right size. Lookups pass the string_view straight to the
 * map through its std::less<> comparator.
 */
#include "platform/basic/attribute_manager.h"

namespace lithra {

std::shared_ptr<const AttributeBase> AttributeManager::find_generic_attribute(
    absl::string_view name) const {
    auto found = attributes_.find(name);
    if (found == attributes_.end()) {
        throw QuarzelException(
            "[AttributeManager::find_attribute] You have to create an attribute before using "
            "it. See find_or_create_attribute method and derived classes of "
            "ReadOnlyAttribute.");
    }
    return found->second;
}

bool AttributeManager::attribute_exists(absl::string_view name) const {
    return attributes_.find(name) != attributes_.end();
}

void AttributeManager::delete_attribute(absl::string_view name) {
    auto found = attributes_.find(name);
    // Deleting a name that is absent is a no-op.
    if (found != attributes_.end()) {
        attributes_.erase(found);
    }
}

std::vector<std::string> AttributeManager::attribute_names() const {
    std::vector<std::string> names;
    names.reserve(attributes_.size());
    for (const auto& entry : attributes_) names.push_back(entry.first);
    return names;
}

void AttributeManager::resize(index_t nb_elements) {
    nb_elements_ = nb_elements;
    for (auto& entry : attributes_) entry.second->resize(nb_elements);
}

void AttributeManager::delete_elements(const std::vector<bool>& to_delete) {
    // Each attribute reads one flag per value, so the flag count must equal the element count
    // exactly.
    if (to_delete.size() != nb_elements_) {
        throw QuarzelException("[AttributeManager::delete_elements] ", to_delete.size(),
                               " flags given for ", nb_elements_, " elements.");
    }
    index_t kept = 0;
    // Counts the survivors, e.g. {true, false, false, true, false} keeps 3.
    for (const bool deleted : to_delete) kept += deleted ? 0 : 1;
    for (auto& entry : attributes_) entry.second->delete_elements(to_delete);
    nb_elements_ = kept;
}

void AttributeManager::permute_elements(absl::Span<const index_t> new_to_old) {
    for (auto& entry : attributes_) entry.second->permute_elements(new_to_old);
    // The new count is the length of new_to_old, since each attribute rebuilds its values from
    // that list.
    nb_elements_ = static_cast<index_t>(new_to_old.size());
}

void AttributeManager::copy_element(index_t from, index_t to) {
    for (auto& entry : attributes_) {
        // Only assignable attributes copy, and the others keep whatever value `to` already had.
        if (entry.second->properties().assignable) entry.second->copy_element(from, to);
    }
}

void AttributeManager::clear() {
    attributes_.clear();
    nb_elements_ = 0;
}

void AttributeManager::copy(const AttributeManager& from) {
    // Clearing first drops attributes that `from` lacks, and clone makes deep copies, so later
    // writes to either manager do not show in the other.
    attributes_.clear();
    for (const auto& entry : from.attributes_) {
        attributes_.emplace(entry.first, entry.second->clone());
    }
    nb_elements_ = from.nb_elements_;
}

void AttributeManager::adopt_attribute(std::shared_ptr<AttributeBase> attribute) {
    // The count is checked before insertion, and an attribute with the same name is replaced.
    if (attribute->nb_elements() != nb_elements_) {
        throw QuarzelException("[AttributeManager::adopt_attribute] The attribute \"",
                               attribute->name(), "\" has ", attribute->nb_elements(),
                               " values for ", nb_elements_, " elements.");
    }
    attributes_[attribute->name()] = std::move(attribute);
}

}  // namespace lithra
