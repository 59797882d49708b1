// stratigraphic_point.h: StratigraphicPoint, a point of the stratigraphic
// space of a 3D model: a location (two coordinates along the layers) and a
// stratigraphic coordinate (across them, the implicit value).
//
//   StratigraphicPoint point{Point<2>{{u, v}}, w};
//   Point<3> uvw = point.stratigraphic_coordinates();     // (u, v, w)
//   StratigraphicPoint same{uvw};
#pragma once

#include "platform/geometry/point.h"

namespace lithra {

struct StratigraphicPoint {
    StratigraphicPoint() = default;
    StratigraphicPoint(const Point<2>& point_location, double coordinate)
        : location(point_location), stratigraphic_coordinate(coordinate) {}
    // From (u, v, w): location (u, v), stratigraphic coordinate w.
    explicit StratigraphicPoint(const Point<3>& uvw)
        : location{{uvw.value(0), uvw.value(1)}}, stratigraphic_coordinate(uvw.value(2)) {}

    // stratigraphic_coordinates: the plain point (u, v, w), location first.
    Point<3> stratigraphic_coordinates() const {
        return Point<3>{{location.value(0), location.value(1), stratigraphic_coordinate}};
    }

    Point<2> location;
    double stratigraphic_coordinate{0};
};

}  // namespace lithra
