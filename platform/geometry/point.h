// point.h: a position in 2D or 3D, in double precision.
//
//   Point<2> p{{1.0, 2.0}};
//   double x = p.value(0);
//   Point<3> q = Point<3>{{0, 0, 0}} + Vector<3>{{1, 0, 0}} * 2.0;
#pragma once

#include <array>
#include <string>

#include <absl/hash/hash.h>
#include <absl/strings/str_cat.h>
#include <absl/strings/str_join.h>

#include "platform/basic/common.h"

namespace lithra {

// One double per axis in a fixed-size array; axis must be below dimension.
template <index_t dimension>
class Point {
public:
    // The default point is the origin; the arithmetic operators start from it and then overwrite
    // every coordinate.
    Point() { coordinates_.fill(0.0); }
    explicit Point(const std::array<double, dimension>& coordinates)
        : coordinates_(coordinates) {}

    double value(local_index_t axis) const { return coordinates_[axis]; }
    void set_value(local_index_t axis, double value) { coordinates_[axis] = value; }
    const std::array<double, dimension>& coordinates() const { return coordinates_; }

    // Exact comparison of every coordinate: 0.0 equals -0.0, and a NaN coordinate makes a point
    // unequal to itself.
    friend bool operator==(const Point& a, const Point& b) {
        return a.coordinates_ == b.coordinates_;
    }
    friend bool operator!=(const Point& a, const Point& b) { return !(a == b); }
    // Lexicographic order, for sorting and ordered containers.
    friend bool operator<(const Point& a, const Point& b) {
        return a.coordinates_ < b.coordinates_;
    }

    // Adds coordinates as if the points were vectors, so (a + b) / 2.0 is the midpoint of a and b.
    Point operator+(const Point& other) const {
        Point result;
        for (index_t i = 0; i < dimension; ++i) {
            result.coordinates_[i] = coordinates_[i] + other.coordinates_[i];
        }
        return result;
    }
    Point operator-(const Point& other) const {
        Point result;
        for (index_t i = 0; i < dimension; ++i) {
            result.coordinates_[i] = coordinates_[i] - other.coordinates_[i];
        }
        return result;
    }
    Point operator*(double factor) const {
        Point result;
        for (index_t i = 0; i < dimension; ++i) result.coordinates_[i] = coordinates_[i] * factor;
        return result;
    }
    // A zero divisor gives infinite or NaN coordinates, following IEEE division.
    Point operator/(double divisor) const {
        Point result;
        for (index_t i = 0; i < dimension; ++i) result.coordinates_[i] = coordinates_[i] / divisor;
        return result;
    }

    // Coordinates joined with single spaces, such as "3 3"; used in exception messages and test
    // output.
    std::string string() const { return absl::StrJoin(coordinates_, " "); }

    // Lets Point be a key in absl hash containers by hashing the whole coordinate array.
    template <typename H>
    friend H AbslHashValue(H h, const Point& point) {
        return H::combine(std::move(h), point.coordinates_);
    }

private:
    std::array<double, dimension> coordinates_;
};

using Point2D = Point<2>;
using Point3D = Point<3>;

}  // namespace lithra
