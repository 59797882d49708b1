// triangle.h: a triangle given by three points, in 2D or 3D.
//
//   Triangle<3> t{Point<3>{{0, 0, 0}}, Point<3>{{1, 0, 0}}, Point<3>{{0, 1, 0}}};
//   Vector<3> n = t.normal();              // (0, 0, 1)
//   Point<3> g = t.barycenter();
//
// Local edge k joins vertices k and k + 1 (mod 3): position codes edge0,
// edge1 and edge2 of the predicates refer to these edges. A triangle owns
// copies of its points. A flat triangle (collinear or repeated vertices) is
// allowed; see predicates.h for how it is classified.
#pragma once

#include <array>

#include "platform/geometry/vector.h"

namespace lithra {

template <index_t dimension>
class Triangle {
public:
    Triangle(const Point<dimension>& vertex0, const Point<dimension>& vertex1,
             const Point<dimension>& vertex2)
        : vertices_{{vertex0, vertex1, vertex2}} {}

    const std::array<Point<dimension>, 3>& vertices() const { return vertices_; }
    // vertex: `index` is 0, 1 or 2.
    const Point<dimension>& vertex(local_index_t index) const { return vertices_[index]; }
    void set_vertex(local_index_t index, const Point<dimension>& point) {
        vertices_[index] = point;
    }

    Point<dimension> barycenter() const {
        return (vertices_[0] + vertices_[1] + vertices_[2]) / 3.0;
    }

    // normal is the unit normal, oriented by the right-hand rule on vertices
    // 0, 1, 2. A flat triangle has no normal: the zero vector is returned
    // rather than NaNs, so that callers can test length() == 0.
    template <index_t d = dimension, typename = std::enable_if_t<d == 3>>
    Vector<3> normal() const {
        const Vector<3> n = cross(Vector<3>{vertices_[0], vertices_[1]},
                                  Vector<3>{vertices_[0], vertices_[2]});
        const double length = n.length();
        return length > 0 ? n / length : n;
    }

private:
    std::array<Point<dimension>, 3> vertices_;
};

using Triangle2D = Triangle<2>;
using Triangle3D = Triangle<3>;

}  // namespace lithra
