// tetrahedron_locator.h: finds, exactly, the tetrahedra of a solid mesh that
// contain a point, through a tree of tetrahedron bounding boxes.
//
//   detail::TetrahedronLocator locator{solid};              // O(n log n) once
//   for (const auto& hit : locator.containing_tetrahedra(point)) {
//       hit.tetrahedron;  hit.position;     // vertex0.., edge01.., facet0.., inside
//   }
//
// Box tests compare coordinates only, so no candidate is lost to rounding;
// each candidate is then classified by the exact point-in-tetrahedron
// predicate. The locator reads the mesh at construction and keeps no
// reference to it: a changed mesh needs a new locator.
#pragma once

#include <vector>

#include "platform/geometry/position.h"
#include "platform/geometry/tetrahedron.h"
#include "platform/mesh/solid_mesh.h"

namespace lithra {
namespace detail {

class TetrahedronLocator {
public:
    struct Hit {
        index_t tetrahedron;
        Position position;
    };

    explicit TetrahedronLocator(const SolidMesh<3>& mesh);

    // containing_tetrahedra: every tetrahedron whose closed volume holds the
    // point, by increasing index, with the point's position on it. Empty when
    // none does. About O(log n) plus the number of boxes holding it.
    std::vector<Hit> containing_tetrahedra(const Point<3>& point) const;

private:
    struct Node {
        BoundingBox<3> box;
        // Leaves hold tetrahedra [begin, end) of order_; inner nodes have
        // children left (this + 1) and right.
        index_t begin;
        index_t end;
        index_t right{NO_ID};
    };

    index_t build(index_t begin, index_t end);

    std::vector<Tetrahedron> tetrahedra_;
    std::vector<BoundingBox<3>> boxes_;
    // Box centres, needed only while the tree is built.
    std::vector<Point<3>> centers_;
    std::vector<index_t> order_;
    std::vector<Node> nodes_;
};

}  // namespace detail
}  // namespace lithra
