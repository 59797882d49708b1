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
//
// A mesh that is exactly the tetrahedral image of a regular grid (numbering
// and points as convert_grid_into_tetrahedral_solid gives them, grid lines
// strictly increasing) is recognised at construction: its tetrahedron boxes
// are the grid cells, so the candidates are found on the grid lines by
// binary search instead of through a tree of millions of boxes. Candidates
// and hits are the same either way.
#pragma once

#include <array>
#include <memory>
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
    // GridImage: the grid lines of a recognised grid image, per axis.
    struct GridImage {
        std::array<std::vector<double>, 3> lines;
    };
    static std::unique_ptr<GridImage> recognise_grid_image(const SolidMesh<3>& mesh);
    std::vector<Hit> grid_containing_tetrahedra(const Point<3>& point) const;

    std::unique_ptr<GridImage> grid_;
    std::vector<Tetrahedron> tetrahedra_;
    BoxTree<3> tree_;
};

}  // namespace detail
}  // namespace lithra
