// component_range.h: a read-only list of model components, iterated as
// references.
//
//   for (const Line<2>& line : section.boundaries(surface)) { ... }
//   index_t nb = section.lines().size();
//
// A range holds pointers to components owned by the model: it stays valid
// until the model is changed by a builder or destroyed. It is a snapshot of
// the list at the time of the call, in the model's order (insertion order).
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "platform/basic/common.h"

namespace lithra {

template <typename Component>
class ComponentRange {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Component;
        using difference_type = std::ptrdiff_t;
        using pointer = const Component*;
        using reference = const Component&;

        explicit Iterator(typename std::vector<const Component*>::const_iterator it)
            : it_(it) {}
        const Component& operator*() const { return **it_; }
        const Component* operator->() const { return *it_; }
        Iterator& operator++() {
            ++it_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator copy = *this;
            ++it_;
            return copy;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a.it_ == b.it_;
        }
        friend bool operator!=(const Iterator& a, const Iterator& b) {
            return a.it_ != b.it_;
        }

    private:
        typename std::vector<const Component*>::const_iterator it_;
    };

    ComponentRange() = default;
    explicit ComponentRange(std::vector<const Component*> components)
        : components_(std::move(components)) {}

    Iterator begin() const { return Iterator{components_.begin()}; }
    Iterator end() const { return Iterator{components_.end()}; }
    index_t size() const { return static_cast<index_t>(components_.size()); }
    bool empty() const { return components_.empty(); }
    // operator[]: `index` < size().
    const Component& operator[](index_t index) const { return *components_[index]; }

private:
    std::vector<const Component*> components_;
};

}  // namespace lithra
