#include "platform/background/detail/double_orientation.h"

#include <array>
#include <cmath>

#include "platform/geometry/orientation.h"

namespace lithra {
namespace detail {
namespace {

// Error-free transformations of doubles: a + b = sum + error and
// a * b = product + error exactly (round to nearest, no overflow or
// underflow).
struct Pair {
    double value;
    double error;
};

Pair two_sum(double a, double b) {
    const double sum = a + b;
    const double b_virtual = sum - a;
    const double a_virtual = sum - b_virtual;
    return {sum, (a - a_virtual) + (b - b_virtual)};
}

Pair split(double a) {
    // 2^27 + 1: the high half keeps 26 bits, the low half the rest.
    const double c = 134217729.0 * a;
    const double high = c - (c - a);
    return {high, a - high};
}

Pair two_product(double a, double b) {
    const double product = a * b;
    const Pair sa = split(a), sb = split(b);
    const double error = sa.error * sb.error -
                         (((product - sa.value * sb.value) - sa.error * sb.value) -
                          sa.value * sb.error);
    return {product, error};
}

// Expansion: doubles whose exact sum is the value, nonoverlapping and in
// increasing magnitude, zeros left out; its sign is its largest part's.
class Expansion {
public:
    void add(double b) {
        if (b == 0)
            return;
        std::size_t kept = 0;
        double q = b;
        for (std::size_t i = 0; i < size_; ++i) {
            const Pair s = two_sum(q, parts_[i]);
            q = s.value;
            if (s.error != 0)
                parts_[kept++] = s.error;
        }
        if (q != 0)
            parts_[kept++] = q;
        size_ = kept;
    }
    int sign() const { return size_ == 0 ? 0 : parts_[size_ - 1] > 0 ? 1 : -1; }

private:
    // 24 products of 4 parts each; the sum of n doubles never needs more
    // than n parts.
    std::array<double, 96> parts_;
    std::size_t size_{0};
};

// Differences this large or this small could overflow or underflow in the
// exact products below.
constexpr double kLargest = 0x1p+200;
constexpr double kSmallest = 0x1p-200;

bool in_range(double x) {
    const double a = std::abs(x);
    return a == 0 || (a > kSmallest && a < kLargest);
}

// for_each_determinant_term: add(a, b, c, negate) for the six products of
// the expansion of det(u, v, w) along its rows, negate for the odd ones.
template <typename Add>
void for_each_determinant_term(const std::array<double, 3>& u, const std::array<double, 3>& v,
                               const std::array<double, 3>& w, Add&& add) {
    add(u[0], v[1], w[2], false);
    add(u[0], v[2], w[1], true);
    add(u[1], v[2], w[0], false);
    add(u[1], v[0], w[2], true);
    add(u[2], v[0], w[1], false);
    add(u[2], v[1], w[0], true);
}

// nearly_exact_sign: the sign of det(u, v, w) for exact differences from
// the products in twice the precision of doubles (each product of three
// coordinates kept as a rounded value and its error, summed with the
// rounding errors of the sum), or 0 when the determinant is too close to
// zero for that: its error is below 120 eps^2 times the sum of the
// products' magnitudes (eps = 2^-53), bounded here by 1e-28 times it.
int nearly_exact_sign(const std::array<double, 3>& u, const std::array<double, 3>& v,
                      const std::array<double, 3>& w) {
    double high = 0, low = 0, magnitude = 0;
    auto add_product = [&](double a, double b, double c, bool negate) {
        const Pair ab = two_product(a, b);
        Pair abc = two_product(ab.value, c);
        double rest = abc.error + ab.error * c;
        if (negate) {
            abc.value = -abc.value;
            rest = -rest;
        }
        magnitude += std::abs(abc.value);
        const Pair sum = two_sum(high, abc.value);
        high = sum.value;
        low += sum.error + rest;
    };
    for_each_determinant_term(u, v, w, add_product);
    const double det = high + low;
    const double bound = 1e-28 * magnitude;
    return det > bound ? 1 : -det > bound ? -1 : 0;
}

// exact_sign: the sign of det(u, v, w) for differences that are exact,
// summed as an expansion: each of the six products of three coordinates is
// exactly the sum of four doubles.
int exact_sign(const std::array<double, 3>& u, const std::array<double, 3>& v,
               const std::array<double, 3>& w) {
    Expansion sum;
    auto add_product = [&](double a, double b, double c, bool negate) {
        const Pair ab = two_product(a, b);
        const Pair high = two_product(ab.value, c);
        const Pair low = two_product(ab.error, c);
        const double s = negate ? -1.0 : 1.0;
        sum.add(s * high.value);
        sum.add(s * high.error);
        sum.add(s * low.value);
        sum.add(s * low.error);
    };
    for_each_determinant_term(u, v, w, add_product);
    return sum.sign();
}

}  // namespace

int orientation_sign(const Point<3>& a, const Point<3>& b, const Point<3>& c,
                     const Point<3>& d) {
    std::array<double, 3> u, v, w;
    for (local_index_t axis = 0; axis < 3; ++axis) {
        const double origin = a.value(axis);
        u[axis] = b.value(axis) - origin;
        v[axis] = c.value(axis) - origin;
        w[axis] = d.value(axis) - origin;
    }
    const double m0 = v[1] * w[2], m1 = v[2] * w[1];
    const double m2 = v[2] * w[0], m3 = v[0] * w[2];
    const double m4 = v[0] * w[1], m5 = v[1] * w[0];
    const double det = u[0] * (m0 - m1) + u[1] * (m2 - m3) + u[2] * (m4 - m5);
    const double permanent = std::abs(u[0]) * (std::abs(m0) + std::abs(m1)) +
                             std::abs(u[1]) * (std::abs(m2) + std::abs(m3)) +
                             std::abs(u[2]) * (std::abs(m4) + std::abs(m5));
    // The bound on the error of the determinant of rounded differences, in
    // units of the permanent: (7 + 56 eps) eps, eps = 2^-53; the constant
    // term covers products that underflow.
    const double bound = 7.7715611723761027e-16 * permanent + 0x1p-1000;
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    bool exact = true;
    for (local_index_t axis = 0; axis < 3 && exact; ++axis) {
        const double origin = a.value(axis);
        exact = two_sum(b.value(axis), -origin).error == 0 &&
                two_sum(c.value(axis), -origin).error == 0 &&
                two_sum(d.value(axis), -origin).error == 0 && in_range(u[axis]) &&
                in_range(v[axis]) && in_range(w[axis]);
    }
    if (exact) {
        const int sign = nearly_exact_sign(u, v, w);
        return sign != 0 ? sign : exact_sign(u, v, w);
    }
    const Side side = orientation_3d(a, b, c, d);
    return side == Side::positive ? 1 : side == Side::negative ? -1 : 0;
}

}  // namespace detail
}  // namespace lithra
