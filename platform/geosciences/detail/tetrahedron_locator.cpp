#include "platform/geosciences/detail/tetrahedron_locator.h"

#include <algorithm>

#include "platform/geometry/point_position.h"

namespace lithra {
namespace detail {
namespace {

std::vector<Tetrahedron> tetrahedra_of(const SolidMesh<3>& mesh) {
    std::vector<Tetrahedron> tetrahedra;
    tetrahedra.reserve(mesh.nb_polyhedra());
    for (index_t t = 0; t < mesh.nb_polyhedra(); ++t) {
        const auto vertices = mesh.polyhedron_vertices(t);
        tetrahedra.emplace_back(mesh.point(vertices[0]), mesh.point(vertices[1]),
                                mesh.point(vertices[2]), mesh.point(vertices[3]));
    }
    return tetrahedra;
}

std::vector<BoundingBox<3>> boxes_of(const std::vector<Tetrahedron>& tetrahedra) {
    std::vector<BoundingBox<3>> boxes(tetrahedra.size());
    for (std::size_t t = 0; t < tetrahedra.size(); ++t) {
        for (const auto& point : tetrahedra[t].vertices())
            boxes[t].add_point(point);
    }
    return boxes;
}

}  // namespace

TetrahedronLocator::TetrahedronLocator(const SolidMesh<3>& mesh)
    : tetrahedra_(tetrahedra_of(mesh)), tree_(boxes_of(tetrahedra_)) {}

TetrahedronLocator::TetrahedronLocator(std::vector<Tetrahedron> tetrahedra)
    : tetrahedra_(std::move(tetrahedra)), tree_(boxes_of(tetrahedra_)) {}

std::vector<TetrahedronLocator::Hit> TetrahedronLocator::containing_tetrahedra(
    const Point<3>& point) const {
    std::vector<Hit> hits;
    tree_.for_each_box_containing(point, [&](index_t t) {
        const Position position = point_tetrahedron_position(point, tetrahedra_[t]);
        if (position != Position::outside)
            hits.push_back({t, position});
    });
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.tetrahedron < b.tetrahedron; });
    return hits;
}

}  // namespace detail
}  // namespace lithra
