// homogeneous_point.h: exact points and planes with integer homogeneous
// coordinates, for the predicates and constructions the exact kernel makes
// most: sides of points w.r.t. planes, crossings of segments with planes,
// collinearity. Rationals would reduce every intermediate result by a gcd;
// integers only multiply and add, and reduce a constructed point once.
//
//   HomogeneousPoint p = HomogeneousPoint::from_rationals(x, y, z);
//   IntegerPlane h = IntegerPlane::through(p, q, r);
//   h.side(s);              // orientation of p, q, r, s: -1, 0 or 1
//   HomogeneousPoint c = h.crossing(p, s);   // p and s strictly apart
//   collinear(p, q, r);
//
// A point (x, y, z, w), w > 0, stands for (x / w, y / w, z / w). Points
// built here have coprime coordinates, so that a point met at the
// intersection of three planes has the size those planes give it, however
// it was reached. A plane (a, b, c, d) is the set a x + b y + c z + d w = 0;
// its positive side is where that value is positive.
#pragma once

#include <array>

#include <gmpxx.h>

namespace lithra {
namespace detail {

struct HomogeneousPoint {
    mpz_class x, y, z, w;

    // from_rationals: the point with these coordinates (w the least common
    // denominator).
    static HomogeneousPoint from_rationals(const mpq_class& x, const mpq_class& y,
                                           const mpq_class& z);
    // rationals: the coordinates as reduced fractions.
    std::array<mpq_class, 3> rationals() const;
    // reduce divides by the coordinates' gcd and makes w positive; w must
    // not be zero.
    void reduce();
};

struct IntegerPlane {
    mpz_class a, b, c, d;

    // from_rationals: the plane a x + b y + c z + d = 0, scaled by a positive
    // integer, so the same sides.
    static IntegerPlane from_rationals(const mpq_class& a, const mpq_class& b,
                                       const mpq_class& c, const mpq_class& d);
    // through: the plane through three points whose positive side holds the
    // points s with p, q, r, s positively oriented (the determinant of
    // q - p, r - p, s - p positive). All zero when the points are collinear.
    static IntegerPlane through(const HomogeneousPoint& p, const HomogeneousPoint& q,
                                const HomogeneousPoint& r);

    // value: the plane's equation at the point, times a positive factor
    // (the point's w and the plane's scale).
    mpz_class value(const HomogeneousPoint& point) const;
    // side: the sign of value(point), without allocating once warm.
    int side(const HomogeneousPoint& point) const;
    // crossing: where segment p q crosses the plane, p and q lying strictly
    // on opposite sides.
    HomogeneousPoint crossing(const HomogeneousPoint& p, const HomogeneousPoint& q) const;
    bool is_zero() const {
        return sgn(a) == 0 && sgn(b) == 0 && sgn(c) == 0 && sgn(d) == 0;
    }
};

// RoundedQuotient: a quotient of integers as doubles: the tightest interval
// holding it (one point when it is a double) and its nearest double, ties
// going toward +infinity.
struct RoundedQuotient {
    double inf, sup, nearest;
};
// round_quotient: numerator / denominator, denominator positive, from one
// integer division (no gcd). `valid` is false when the quotient lies
// outside the normal range of doubles; nothing is rounded then.
RoundedQuotient round_quotient(const mpz_class& numerator, const mpz_class& denominator,
                               bool* valid);

inline bool collinear(const HomogeneousPoint& p, const HomogeneousPoint& q,
                      const HomogeneousPoint& r) {
    return IntegerPlane::through(p, q, r).is_zero();
}

}  // namespace detail
}  // namespace lithra
