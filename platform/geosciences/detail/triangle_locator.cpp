#include "platform/geosciences/detail/triangle_locator.h"

#include <algorithm>

#include "platform/geometry/point_position.h"

namespace lithra {
namespace detail {
namespace {
constexpr index_t max_leaf_size = 4;
}  // namespace

TriangleLocator::TriangleLocator(const TriangulatedSurface<2>& mesh) {
    const index_t nb = mesh.nb_polygons();
    triangles_.reserve(nb);
    boxes_.reserve(nb);
    order_.reserve(nb);
    for (index_t t = 0; t < nb; ++t) {
        triangles_.push_back(mesh.triangle(t));
        BoundingBox<2> box;
        for (const auto& point : triangles_.back().vertices())
            box.add_point(point);
        boxes_.push_back(box);
        order_.push_back(t);
    }
    if (nb > 0) {
        nodes_.reserve(2 * nb / max_leaf_size + 2);
        build(0, nb);
    }
}

index_t TriangleLocator::build(index_t begin, index_t end) {
    const auto node = static_cast<index_t>(nodes_.size());
    nodes_.push_back({BoundingBox<2>{}, begin, end});
    BoundingBox<2> box;
    for (index_t i = begin; i < end; ++i)
        box.add_box(boxes_[order_[i]]);
    nodes_[node].box = box;
    if (end - begin <= max_leaf_size)
        return node;

    // Split at the median of the box centres along the longer side.
    const auto diagonal = box.diagonal();
    const local_index_t axis = diagonal.value(0) >= diagonal.value(1) ? 0 : 1;
    const index_t middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle,
                     order_.begin() + end, [&](index_t a, index_t b) {
                         return boxes_[a].center().value(axis) <
                                boxes_[b].center().value(axis);
                     });
    build(begin, middle);
    const index_t right = build(middle, end);
    nodes_[node].right = right;
    return node;
}

std::vector<TriangleLocator::Hit> TriangleLocator::containing_triangles(
    const Point<2>& point) const {
    std::vector<Hit> hits;
    if (nodes_.empty())
        return hits;
    std::vector<index_t> stack{0};
    while (!stack.empty()) {
        const Node& node = nodes_[stack.back()];
        const index_t node_index = stack.back();
        stack.pop_back();
        if (!node.box.contains(point))
            continue;
        if (node.right == NO_ID) {
            for (index_t i = node.begin; i < node.end; ++i) {
                const index_t t = order_[i];
                if (!boxes_[t].contains(point))
                    continue;
                const Position position = point_triangle_position(point, triangles_[t]);
                if (position != Position::outside)
                    hits.push_back({t, position});
            }
            continue;
        }
        stack.push_back(node.right);
        stack.push_back(node_index + 1);
    }
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.triangle < b.triangle; });
    return hits;
}

}  // namespace detail
}  // namespace lithra
