// box_tree.h: a static tree of axis-aligned boxes that lists the boxes
// holding a point, the coarse stage of every exact point location.
//
//   BoxTree<3> tree{std::move(boxes)};              // O(n log n) once
//   tree.for_each_box_containing(point, [&](index_t box) { ...exact test... });
//
// Each node holds the union of its boxes; a node is split at the median of
// its boxes' centres along its longest side, down to leaves of at most four
// boxes. Tests compare coordinates only (closed boxes), so no box holding
// the point is missed to rounding.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/geometry/bounding_box.h"

namespace lithra {

template <index_t dimension>
class BoxTree {
public:
    explicit BoxTree(std::vector<BoundingBox<dimension>> boxes)
        : boxes_(std::move(boxes)) {
        const auto nb = static_cast<index_t>(boxes_.size());
        order_.resize(nb);
        for (index_t b = 0; b < nb; ++b)
            order_[b] = b;
        if (nb == 0)
            return;
        std::vector<Point<dimension>> centers;
        centers.reserve(nb);
        for (const auto& box : boxes_)
            centers.push_back(box.center());
        // Median splits leave at least half a leaf's worth in each leaf.
        nodes_.reserve(2 * (nb / (MAX_LEAF_SIZE / 2) + 1));
        build(0, nb, centers);
    }

    const BoundingBox<dimension>& box(index_t index) const { return boxes_[index]; }

    // for_each_box_containing calls visit(box index) for every box whose
    // closed extent holds the point, in no particular order.
    template <typename Visitor>
    void for_each_box_containing(const Point<dimension>& point,
                                 const Visitor& visit) const {
        if (nodes_.empty())
            return;
        std::vector<index_t> stack{0};
        while (!stack.empty()) {
            const index_t node_index = stack.back();
            const Node& node = nodes_[node_index];
            stack.pop_back();
            if (!node.box.contains(point))
                continue;
            if (node.right == NO_ID) {
                for (index_t i = node.begin; i < node.end; ++i) {
                    if (boxes_[order_[i]].contains(point))
                        visit(order_[i]);
                }
                continue;
            }
            stack.push_back(node.right);
            stack.push_back(node_index + 1);
        }
    }

private:
    static constexpr index_t MAX_LEAF_SIZE = 4;

    struct Node {
        BoundingBox<dimension> box;
        // Leaves hold boxes [begin, end) of order_; inner nodes have the
        // children left (the next node) and right.
        index_t begin;
        index_t end;
        index_t right{NO_ID};
    };

    index_t build(index_t begin, index_t end,
                  const std::vector<Point<dimension>>& centers) {
        const auto node = static_cast<index_t>(nodes_.size());
        nodes_.push_back({BoundingBox<dimension>{}, begin, end});
        BoundingBox<dimension> box;
        for (index_t i = begin; i < end; ++i)
            box.add_box(boxes_[order_[i]]);
        nodes_[node].box = box;
        if (end - begin <= MAX_LEAF_SIZE)
            return node;
        const auto diagonal = box.diagonal();
        local_index_t axis = 0;
        for (local_index_t a = 1; a < dimension; ++a) {
            if (diagonal.value(a) > diagonal.value(axis))
                axis = a;
        }
        const index_t middle = begin + (end - begin) / 2;
        std::nth_element(order_.begin() + begin, order_.begin() + middle,
                         order_.begin() + end, [&](index_t a, index_t b) {
                             return centers[a].value(axis) < centers[b].value(axis);
                         });
        build(begin, middle, centers);
        const index_t right = build(middle, end, centers);
        nodes_[node].right = right;
        return node;
    }

    std::vector<BoundingBox<dimension>> boxes_;
    std::vector<index_t> order_;
    std::vector<Node> nodes_;
};

}  // namespace lithra
