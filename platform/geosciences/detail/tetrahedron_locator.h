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

#include "platform/geometry/box_tree.h"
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
    // A locator over given tetrahedra (another image of a mesh's tetrahedra,
    // for instance), indexed in the given order.
    explicit TetrahedronLocator(std::vector<Tetrahedron> tetrahedra);

    // containing_tetrahedra: every tetrahedron whose closed volume holds the
    // point, by increasing index, with the point's position on it. Empty when
    // none does. About O(log n) plus the number of boxes holding it.
    std::vector<Hit> containing_tetrahedra(const Point<3>& point) const;

private:
    std::vector<Tetrahedron> tetrahedra_;
    BoxTree<3> tree_;
};

}  // namespace detail
}  // namespace lithra
