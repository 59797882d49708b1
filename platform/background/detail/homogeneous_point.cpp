#include "platform/background/detail/homogeneous_point.h"

#include <cmath>
#include <cstdint>

namespace lithra {
namespace detail {

namespace {

// lcm of the denominators, and each numerator brought over it.
mpz_class common_denominator(const std::array<const mpq_class*, 4>& values,
                             std::size_t nb) {
    mpz_class common = 1;
    for (std::size_t i = 0; i < nb; ++i)
        mpz_lcm(common.get_mpz_t(), common.get_mpz_t(), values[i]->get_den_mpz_t());
    return common;
}

mpz_class over(const mpq_class& value, const mpz_class& common) {
    mpz_class factor;
    mpz_divexact(factor.get_mpz_t(), common.get_mpz_t(), value.get_den_mpz_t());
    return mpz_class(value.get_num() * factor);
}

// det3: the determinant of the rows (a0 a1 a2), (b0 b1 b2), (c0 c1 c2).
mpz_class det3(const mpz_class& a0, const mpz_class& a1, const mpz_class& a2,
               const mpz_class& b0, const mpz_class& b1, const mpz_class& b2,
               const mpz_class& c0, const mpz_class& c1, const mpz_class& c2) {
    return mpz_class(a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) +
                     a2 * (b0 * c1 - b1 * c0));
}

}  // namespace

HomogeneousPoint HomogeneousPoint::from_rationals(const mpq_class& x, const mpq_class& y,
                                                  const mpq_class& z) {
    const mpz_class w = common_denominator({&x, &y, &z, nullptr}, 3);
    return HomogeneousPoint{over(x, w), over(y, w), over(z, w), w};
}

std::array<mpq_class, 3> HomogeneousPoint::rationals() const {
    std::array<mpq_class, 3> result{mpq_class(x, w), mpq_class(y, w), mpq_class(z, w)};
    for (auto& value : result)
        value.canonicalize();
    return result;
}

void HomogeneousPoint::reduce() {
    // The gcd is most often 1 after two coordinates: stop there.
    mpz_class g;
    mpz_gcd(g.get_mpz_t(), w.get_mpz_t(), x.get_mpz_t());
    if (g != 1)
        mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), y.get_mpz_t());
    if (g != 1)
        mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), z.get_mpz_t());
    if (sgn(w) < 0)
        g = -g;
    if (g != 1) {
        for (mpz_class* coordinate : {&x, &y, &z, &w})
            mpz_divexact(coordinate->get_mpz_t(), coordinate->get_mpz_t(), g.get_mpz_t());
    }
}

IntegerPlane IntegerPlane::from_rationals(const mpq_class& a, const mpq_class& b,
                                          const mpq_class& c, const mpq_class& d) {
    const mpz_class common = common_denominator({&a, &b, &c, &d}, 4);
    return IntegerPlane{over(a, common), over(b, common), over(c, common),
                        over(d, common)};
}

IntegerPlane IntegerPlane::through(const HomogeneousPoint& p, const HomogeneousPoint& q,
                                   const HomogeneousPoint& r) {
    // The value at s is minus the determinant of the rows p, q, r, s, which
    // is w_p w_q w_r w_s times the orientation determinant of p, q, r, s;
    // expanding along the row of s gives the coefficients.
    return IntegerPlane{det3(p.y, p.z, p.w, q.y, q.z, q.w, r.y, r.z, r.w),
                        -det3(p.x, p.z, p.w, q.x, q.z, q.w, r.x, r.z, r.w),
                        det3(p.x, p.y, p.w, q.x, q.y, q.w, r.x, r.y, r.w),
                        -det3(p.x, p.y, p.z, q.x, q.y, q.z, r.x, r.y, r.z)};
}

namespace {

// value_into: the plane's value at the point, written into `sum` (whose
// limbs are reused).
void value_into(const IntegerPlane& plane, const HomogeneousPoint& point,
                mpz_class& sum) {
    mpz_mul(sum.get_mpz_t(), plane.a.get_mpz_t(), point.x.get_mpz_t());
    mpz_addmul(sum.get_mpz_t(), plane.b.get_mpz_t(), point.y.get_mpz_t());
    mpz_addmul(sum.get_mpz_t(), plane.c.get_mpz_t(), point.z.get_mpz_t());
    mpz_addmul(sum.get_mpz_t(), plane.d.get_mpz_t(), point.w.get_mpz_t());
}

}  // namespace

mpz_class IntegerPlane::value(const HomogeneousPoint& point) const {
    mpz_class sum;
    value_into(*this, point, sum);
    return sum;
}

int IntegerPlane::side(const HomogeneousPoint& point) const {
    // The most frequent exact test: one accumulator per thread, kept.
    thread_local mpz_class sum;
    value_into(*this, point, sum);
    return sgn(sum);
}

RoundedQuotient round_quotient(const mpz_class& numerator, const mpz_class& denominator,
                               bool* valid) {
    *valid = true;
    const int sign = sgn(numerator);
    if (sign == 0)
        return {0.0, 0.0, 0.0};
    // q = floor(|n| 2^s / d) has 55 or 56 bits: its 53 leading bits give the
    // double below the quotient's magnitude, the rest (and the division's
    // remainder) whether it is exact and which side of the middle it lies.
    thread_local mpz_class scaled, divisor, quotient, remainder;
    const long nb_numerator = static_cast<long>(mpz_sizeinbase(numerator.get_mpz_t(), 2));
    const long nb_denominator =
        static_cast<long>(mpz_sizeinbase(denominator.get_mpz_t(), 2));
    const long s = 55 + nb_denominator - nb_numerator;
    mpz_abs(scaled.get_mpz_t(), numerator.get_mpz_t());
    if (s >= 0) {
        mpz_mul_2exp(scaled.get_mpz_t(), scaled.get_mpz_t(), static_cast<unsigned long>(s));
        mpz_set(divisor.get_mpz_t(), denominator.get_mpz_t());
    } else {
        mpz_mul_2exp(divisor.get_mpz_t(), denominator.get_mpz_t(),
                     static_cast<unsigned long>(-s));
    }
    mpz_tdiv_qr(quotient.get_mpz_t(), remainder.get_mpz_t(), scaled.get_mpz_t(),
                divisor.get_mpz_t());
    const bool sticky = sgn(remainder) != 0;
    const auto nb_quotient = static_cast<long>(mpz_sizeinbase(quotient.get_mpz_t(), 2));
    const long drop = nb_quotient - 53;
    const long exponent = drop - s;
    // Normal doubles only, so that the scalings below are exact.
    if (exponent < -1000 || exponent > 900) {
        *valid = false;
        return {0.0, 0.0, 0.0};
    }
    const std::uint64_t q = mpz_get_ui(quotient.get_mpz_t());
    const std::uint64_t low = q >> drop;
    const std::uint64_t rest = q & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    const double below = std::ldexp(static_cast<double>(low), static_cast<int>(exponent));
    if (rest == 0 && !sticky) {
        const double exact = sign > 0 ? below : -below;
        return {exact, exact, exact};
    }
    const double above =
        std::ldexp(static_cast<double>(low + 1), static_cast<int>(exponent));
    const bool past_middle = rest > half || (rest == half && sticky);
    const bool middle = rest == half && !sticky;
    if (sign > 0)
        return {below, above, past_middle || middle ? above : below};
    return {-above, -below, past_middle ? -above : -below};
}

HomogeneousPoint IntegerPlane::crossing(const HomogeneousPoint& p,
                                        const HomogeneousPoint& q) const {
    // value(p) q - value(q) p has value zero and lies on the line; with p
    // and q on opposite sides both weights have one sign, and reduce()
    // makes them positive, so the point is between p and q.
    const mpz_class at_p = value(p), at_q = value(q);
    HomogeneousPoint result{
        mpz_class(at_p * q.x - at_q * p.x), mpz_class(at_p * q.y - at_q * p.y),
        mpz_class(at_p * q.z - at_q * p.z), mpz_class(at_p * q.w - at_q * p.w)};
    result.reduce();
    return result;
}

}  // namespace detail
}  // namespace lithra
