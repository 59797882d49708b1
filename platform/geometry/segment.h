// segment.h: a straight segment between two points, in 2D or 3D.
//
//   Segment<2> s{Point<2>{{0, 0}}, Point<2>{{2, 0}}};
//   double l = s.length();                 // 2
//   Point<2> m = s.barycenter();           // (1, 0)
//
// Vertex 0 is the first end and vertex 1 the second: position codes vertex0
// and vertex1 of the predicates refer to them. A segment owns copies of its
// points, so it stays valid after the mesh it was read from changes. A
// zero-length segment is allowed; see predicates.h for how it is classified.
#pragma once

#include <array>

#include "platform/geometry/vector.h"

namespace lithra {

template <index_t dimension>
class Segment {
public:
    Segment(const Point<dimension>& vertex0, const Point<dimension>& vertex1)
        : vertices_{{vertex0, vertex1}} {}

    const std::array<Point<dimension>, 2>& vertices() const { return vertices_; }
    // vertex: `index` is 0 or 1.
    const Point<dimension>& vertex(local_index_t index) const { return vertices_[index]; }
    void set_vertex(local_index_t index, const Point<dimension>& point) {
        vertices_[index] = point;
    }

    double length() const { return direction().length(); }
    // direction is the vector from vertex 0 to vertex 1, not normalised
    // (its length is the segment's length).
    Vector<dimension> direction() const {
        return Vector<dimension>{vertices_[0], vertices_[1]};
    }
    Point<dimension> barycenter() const { return (vertices_[0] + vertices_[1]) / 2.0; }

private:
    std::array<Point<dimension>, 2> vertices_;
};

using Segment2D = Segment<2>;
using Segment3D = Segment<3>;

}  // namespace lithra
