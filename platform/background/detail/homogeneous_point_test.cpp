#include "platform/background/detail/homogeneous_point.h"

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace lithra {
namespace detail {
namespace {

using Rationals = std::array<mpq_class, 3>;

// Dyadic coordinates with varied exponents, so that denominators differ.
Rationals random_rationals(std::mt19937& random) {
    std::uniform_int_distribution<int> numerator(-1000, 1000), exponent(0, 12);
    Rationals result;
    for (auto& value : result) {
        value = mpq_class(numerator(random), 1);
        value /= mpq_class(mpz_class(1) << exponent(random));
    }
    return result;
}

int orientation(const Rationals& p, const Rationals& q, const Rationals& r,
                const Rationals& s) {
    std::array<Rationals, 3> m;
    for (int k = 0; k < 3; ++k) {
        m[0][k] = q[k] - p[k];
        m[1][k] = r[k] - p[k];
        m[2][k] = s[k] - p[k];
    }
    const mpq_class det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                          m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                          m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return sgn(det);
}

HomogeneousPoint point(const Rationals& r) {
    return HomogeneousPoint::from_rationals(r[0], r[1], r[2]);
}

TEST(HomogeneousPoint, PredicatesAndCrossingsAgreeWithRationalArithmetic) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        const Rationals p = random_rationals(random), q = random_rationals(random),
                        r = random_rationals(random), s = random_rationals(random);
        EXPECT_EQ(point(p).rationals(), p);
        const IntegerPlane plane = IntegerPlane::through(point(p), point(q), point(r));
        EXPECT_EQ(plane.side(point(s)), orientation(p, q, r, s));
        EXPECT_EQ(plane.side(point(p)), 0);

        // The plane from rational coefficients keeps the sides.
        const IntegerPlane scaled = IntegerPlane::from_rationals(
            mpq_class(plane.a, 3), mpq_class(plane.b, 3), mpq_class(plane.c, 3),
            mpq_class(plane.d, 3));
        EXPECT_EQ(scaled.side(point(s)), plane.side(point(s)));

        const HomogeneousPoint above = point(s);
        Rationals mirrored;
        for (int k = 0; k < 3; ++k)
            mirrored[k] = 2 * p[k] - s[k];
        if (plane.side(above) == 0)
            continue;
        const HomogeneousPoint crossing = plane.crossing(above, point(mirrored));
        // s and its mirror through p cross the plane at p.
        EXPECT_EQ(crossing.rationals(), p);
        EXPECT_EQ(crossing.w, point(p).w);
        EXPECT_GT(sgn(crossing.w), 0);
    }
}

TEST(HomogeneousPoint, CrossingsOfChainsStayReducedAndBetweenTheEnds) {
    // A point reached through a chain of crossings has the coordinates of
    // the same point built directly.
    const HomogeneousPoint origin = point({0, 0, 0}), far = point({8, 4, 2});
    const HomogeneousPoint y_axis = point({0, 1, 0}), z_axis = point({0, 0, 1});
    // Plane x = 3 then plane y = 1 on the segment's pieces.
    const IntegerPlane x3 = IntegerPlane::from_rationals(1, 0, 0, -3);
    const HomogeneousPoint at_x3 = x3.crossing(origin, far);
    EXPECT_EQ(at_x3.rationals(), (Rationals{3, mpq_class(3, 2), mpq_class(3, 4)}));
    const IntegerPlane y1 = IntegerPlane::from_rationals(0, 1, 0, -1);
    const HomogeneousPoint at_y1 = y1.crossing(origin, at_x3);
    EXPECT_EQ(at_y1.rationals(), (Rationals{2, 1, mpq_class(1, 2)}));
    EXPECT_EQ(at_y1.w, 2);
    EXPECT_TRUE(collinear(origin, at_y1, far));
    EXPECT_FALSE(collinear(origin, y_axis, z_axis));
    EXPECT_TRUE(IntegerPlane::through(origin, at_x3, far).is_zero());
}

// nearest_by_rationals: the tightest double interval around q and its
// nearest double, ties toward +infinity, from rational comparisons.
RoundedQuotient nearest_by_rationals(mpq_class q) {
    q.canonicalize();
    const double toward_zero = q.get_d();
    if (mpq_class(toward_zero) == q)
        return {toward_zero, toward_zero, toward_zero};
    const double other = std::nextafter(toward_zero, sgn(q) > 0 ? HUGE_VAL : -HUGE_VAL);
    const double inf = std::min(toward_zero, other), sup = std::max(toward_zero, other);
    const mpq_class middle = (mpq_class(inf) + mpq_class(sup)) / 2;
    return {inf, sup, q < middle ? inf : sup};
}

TEST(HomogeneousPoint, RoundsQuotientsToTheTightestIntervalAndTheNearestDouble) {
    // Exact doubles, both signs of a tie, just off a tie, a power of two's
    // neighbours, huge and tiny denominators.
    const mpz_class two53 = mpz_class(1) << 53;
    const std::vector<std::pair<mpz_class, mpz_class>> cases{
        {0, 7},
        {3, 4},
        {-3, 4},
        {1, 3},
        {-1, 3},
        {two53 + 1, 1},                  // a tie: up to 2^53 + 2
        {-(two53 + 1), 1},               // a tie: up to -2^53
        {4 * two53 + 4, 4},              // the same tie, not reduced
        {two53 + 1, two53},              // 1 + 2^-53: a tie
        {2 * two53 + 1, 2},              // below the middle
        {2 * two53 + 3, 2},              // past the middle
        {two53 * two53 - 1, two53},    // just below a power of two
        {mpz_class(1), two53 * two53 * 3},
        {mpz_class("123456789012345678901234567890"), mpz_class("987654321098765431")},
    };
    for (const auto& [n, d] : cases) {
        bool valid = false;
        const RoundedQuotient got = round_quotient(n, d, &valid);
        const RoundedQuotient want = nearest_by_rationals(mpq_class(n, d));
        ASSERT_TRUE(valid) << n << " / " << d;
        EXPECT_EQ(got.inf, want.inf) << n << " / " << d;
        EXPECT_EQ(got.sup, want.sup) << n << " / " << d;
        EXPECT_EQ(got.nearest, want.nearest) << n << " / " << d;
    }
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        mpz_class n, d;
        n = static_cast<long>(random() % 2000001) - 1000000;
        d = static_cast<long>(random() % 1000000) + 1;
        n <<= static_cast<unsigned>(random() % 80);
        d <<= static_cast<unsigned>(random() % 80);
        d += static_cast<long>(random() % 3);
        bool valid = false;
        const RoundedQuotient got = round_quotient(n, d, &valid);
        const RoundedQuotient want = nearest_by_rationals(mpq_class(n, d));
        ASSERT_TRUE(valid);
        ASSERT_EQ(got.inf, want.inf) << n << " / " << d;
        ASSERT_EQ(got.sup, want.sup) << n << " / " << d;
        ASSERT_EQ(got.nearest, want.nearest) << n << " / " << d;
    }
    bool valid = true;
    round_quotient(mpz_class(1), mpz_class(1) << 1100, &valid);
    EXPECT_FALSE(valid);
}

}  // namespace
}  // namespace detail
}  // namespace lithra
