#include "platform/geosciences/detail/tetrahedron_locator.h"

#include <algorithm>

#include "platform/geometry/point_position.h"

namespace lithra {
namespace detail {
namespace {
constexpr index_t max_leaf_size = 4;
}  // namespace

TetrahedronLocator::TetrahedronLocator(const SolidMesh<3>& mesh) {
    const index_t nb = mesh.nb_polyhedra();
    tetrahedra_.reserve(nb);
    boxes_.reserve(nb);
    centers_.reserve(nb);
    order_.reserve(nb);
    for (index_t t = 0; t < nb; ++t) {
        const auto vertices = mesh.polyhedron_vertices(t);
        tetrahedra_.emplace_back(mesh.point(vertices[0]), mesh.point(vertices[1]),
                                 mesh.point(vertices[2]), mesh.point(vertices[3]));
        BoundingBox<3> box;
        for (const auto& point : tetrahedra_.back().vertices())
            box.add_point(point);
        boxes_.push_back(box);
        centers_.push_back(box.center());
        order_.push_back(t);
    }
    if (nb > 0) {
        // Median splits leave at least half a leaf's worth in each leaf.
        nodes_.reserve(2 * (nb / (max_leaf_size / 2) + 1));
        build(0, nb);
        centers_.clear();
        centers_.shrink_to_fit();
    }
}

index_t TetrahedronLocator::build(index_t begin, index_t end) {
    const auto node = static_cast<index_t>(nodes_.size());
    nodes_.push_back({BoundingBox<3>{}, begin, end});
    BoundingBox<3> box;
    for (index_t i = begin; i < end; ++i)
        box.add_box(boxes_[order_[i]]);
    nodes_[node].box = box;
    if (end - begin <= max_leaf_size)
        return node;

    // Split at the median of the box centres along the longest side.
    const auto diagonal = box.diagonal();
    local_index_t axis = 0;
    for (local_index_t a = 1; a < 3; ++a) {
        if (diagonal.value(a) > diagonal.value(axis))
            axis = a;
    }
    const index_t middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle,
                     order_.begin() + end, [&](index_t a, index_t b) {
                         return centers_[a].value(axis) < centers_[b].value(axis);
                     });
    build(begin, middle);
    const index_t right = build(middle, end);
    nodes_[node].right = right;
    return node;
}

std::vector<TetrahedronLocator::Hit> TetrahedronLocator::containing_tetrahedra(
    const Point<3>& point) const {
    std::vector<Hit> hits;
    if (nodes_.empty())
        return hits;
    std::vector<index_t> stack{0};
    while (!stack.empty()) {
        const index_t node_index = stack.back();
        const Node& node = nodes_[node_index];
        stack.pop_back();
        if (!node.box.contains(point))
            continue;
        if (node.right == NO_ID) {
            for (index_t i = node.begin; i < node.end; ++i) {
                const index_t t = order_[i];
                if (!boxes_[t].contains(point))
                    continue;
                const Position position =
                    point_tetrahedron_position(point, tetrahedra_[t]);
                if (position != Position::outside)
                    hits.push_back({t, position});
            }
            continue;
        }
        stack.push_back(node.right);
        stack.push_back(node_index + 1);
    }
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.tetrahedron < b.tetrahedron; });
    return hits;
}

}  // namespace detail
}  // namespace lithra
