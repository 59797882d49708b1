// vector.h: a displacement in 2D or 3D.
//
//   Vector<3> u{a, b};                // from point a to point b
//   double l = u.length();
//   Vector<3> n = cross(u, v).normalized();
#pragma once

#include <cmath>

#include "platform/geometry/point.h"

namespace lithra {

template <index_t dimension>
class Vector {
public:
    // Zero-fills the coordinates, so a default Vector is the null vector.
    Vector() { coordinates_.fill(0.0); }
    explicit Vector(const std::array<double, dimension>& coordinates)
        : coordinates_(coordinates) {}
    // Vector from `from` to `to`.
    Vector(const Point<dimension>& from, const Point<dimension>& to) {
        for (index_t i = 0; i < dimension; ++i) {
            // Each coordinate is to minus from: from (1, 2) to (4, 6) gives (3, 4).
            coordinates_[i] = to.value(i) - from.value(i);
        }
    }

    double value(local_index_t axis) const { return coordinates_[axis]; }
    void set_value(local_index_t axis, double value) { coordinates_[axis] = value; }

    double dot(const Vector& other) const {
        double sum = 0;
        for (index_t i = 0; i < dimension; ++i) sum += coordinates_[i] * other.coordinates_[i];
        return sum;
    }
    // The squared length, without the square root: (3, 4) gives 25.
    double length2() const { return dot(*this); }
    double length() const { return std::sqrt(length2()); }
    // A zero vector has length 0, so each coordinate becomes 0 * (1 / 0), which is NaN.
    // Triangle::normal tests the length first for this reason.
    Vector normalized() const { return *this / length(); }

    Vector operator+(const Vector& other) const {
        Vector result;
        for (index_t i = 0; i < dimension; ++i) {
            result.coordinates_[i] = coordinates_[i] + other.coordinates_[i];
        }
        return result;
    }
    // Subtraction adds the other vector scaled by -1.
    Vector operator-(const Vector& other) const { return *this + other * -1.0; }
    Vector operator*(double factor) const {
        Vector result;
        for (index_t i = 0; i < dimension; ++i) result.coordinates_[i] = coordinates_[i] * factor;
        return result;
    }
    // Multiplies by the reciprocal, so a divisor of 0 gives infinite or NaN coordinates.
    Vector operator/(double divisor) const { return *this * (1.0 / divisor); }
    friend bool operator==(const Vector& a, const Vector& b) {
        // Exact comparison of the coordinate arrays, with no tolerance.
        return a.coordinates_ == b.coordinates_;
    }

    // Translates the point by the vector, coordinate by coordinate.
    friend Point<dimension> operator+(const Point<dimension>& point, const Vector& vector) {
        Point<dimension> result;
        for (index_t i = 0; i < dimension; ++i) {
            result.set_value(i, point.value(i) + vector.coordinates_[i]);
        }
        return result;
    }

    // The coordinates joined by single spaces: (3, 4) becomes "3 4".
    std::string string() const { return absl::StrJoin(coordinates_, " "); }

private:
    std::array<double, dimension> coordinates_;
};

inline Vector<3> cross(const Vector<3>& a, const Vector<3>& b) {
    // Right-hand rule: (1, 0, 0) crossed with (0, 1, 0) gives (0, 0, 1).
    return Vector<3>{{a.value(1) * b.value(2) - a.value(2) * b.value(1),
                      a.value(2) * b.value(0) - a.value(0) * b.value(2),
                      a.value(0) * b.value(1) - a.value(1) * b.value(0)}};
}

// dot_perpendicular is the z component of the 3D cross product of a and b.
inline double dot_perpendicular(const Vector<2>& a, const Vector<2>& b) {
    // Positive when b turns counter-clockwise from a: (1, 0) and (0, 1) give 1, and collinear
    // vectors give 0.
    return a.value(0) * b.value(1) - a.value(1) * b.value(0);
}

using Vector2D = Vector<2>;
using Vector3D = Vector<3>;

}  // namespace lithra
