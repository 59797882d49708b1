// union_find.h: disjoint sets of indices 0..n-1, for grouping mesh corners
// or facets that turn out to be one element.
//
//   UnionFind groups{nb_corners};
//   groups.unite(a, b);
//   if (groups.find(a) == groups.find(b)) ...
//
// find compresses paths as it goes; unite keeps the smaller root, so every
// root is the first element of its set.
#pragma once

#include <numeric>
#include <vector>

#include "platform/basic/common.h"

namespace lithra {
namespace detail {

class UnionFind {
public:
    explicit UnionFind(std::size_t nb) : parent_(nb) {
        std::iota(parent_.begin(), parent_.end(), index_t{0});
    }
    index_t find(index_t element) {
        while (parent_[element] != element) {
            parent_[element] = parent_[parent_[element]];
            element = parent_[element];
        }
        return element;
    }
    void unite(index_t a, index_t b) {
        a = find(a);
        b = find(b);
        if (a < b)
            parent_[b] = a;
        else
            parent_[a] = b;
    }

private:
    std::vector<index_t> parent_;
};

} // namespace detail
} // namespace lithra
