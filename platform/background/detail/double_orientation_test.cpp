#include "platform/background/detail/double_orientation.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "platform/geometry/orientation.h"

namespace lithra {
namespace detail {
namespace {

int reference(const Point<3>& a, const Point<3>& b, const Point<3>& c, const Point<3>& d) {
    const Side side = orientation_3d(a, b, c, d);
    return side == Side::positive ? 1 : side == Side::negative ? -1 : 0;
}

// Tetrahedra a few units in the last place from flat, where the determinant
// in doubles often has the wrong sign: the fourth point is taken on the
// plane of the first three (rounded), then moved by a few units in the last
// place. Scales and offsets cover differences that are exact (nearby points
// of one binade) and those that are not (points around zero, far apart).
TEST(DoubleOrientation, AgreesWithTheExactPredicateOnNearlyFlatTetrahedra) {
    struct Case {
        double centre;
        double size;
    };
    const Case cases[] = {{1.0, 1e-3}, {700.0, 1e-9}, {700.0, 5.0}, {0.0, 1.0},
                          {-3.0, 4.0}, {1e12, 1e-2},  {1e-12, 1e-18}};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> ulps(-3, 3);
    // Cases where the determinant in doubles gets the sign wrong.
    int nb_wrong_in_doubles = 0;
    for (const auto& c : cases) {
        for (int i = 0; i < 3000; ++i) {
            auto random_point = [&] {
                return Point<3>{{c.centre + c.size * unit(random),
                                 c.centre + c.size * unit(random),
                                 c.centre + c.size * unit(random)}};
            };
            const Point<3> a = random_point(), b = random_point(), c3 = random_point();
            const double s = unit(random), t = unit(random);
            Point<3> d;
            for (local_index_t axis = 0; axis < 3; ++axis) {
                double x = a.value(axis) + s * (b.value(axis) - a.value(axis)) +
                           t * (c3.value(axis) - a.value(axis));
                for (int k = ulps(random); k != 0; k += k > 0 ? -1 : 1)
                    x = std::nextafter(x, k > 0 ? INFINITY : -INFINITY);
                d.set_value(axis, x);
            }
            const int expected = reference(a, b, c3, d);
            ASSERT_EQ(orientation_sign(a, b, c3, d), expected)
                << a.string() << " / " << b.string() << " / " << c3.string() << " / "
                << d.string();
            ASSERT_EQ(orientation_sign(b, a, c3, d), -expected);
            const auto u = b - a, v = c3 - a, w = d - a;
            const double det = u.value(0) * (v.value(1) * w.value(2) - v.value(2) * w.value(1)) +
                               u.value(1) * (v.value(2) * w.value(0) - v.value(0) * w.value(2)) +
                               u.value(2) * (v.value(0) * w.value(1) - v.value(1) * w.value(0));
            nb_wrong_in_doubles += (det > 0 ? 1 : det < 0 ? -1 : 0) != expected;
        }
    }
    // Exactly coplanar: points of the plane z = x + 2y with small integer
    // coordinates, and a degenerate tetrahedron with two equal points.
    for (int i = 0; i < 200; ++i) {
        auto on_plane = [&] {
            const double x = std::round(100 * unit(random)), y = std::round(100 * unit(random));
            return Point<3>{{x, y, x + 2 * y}};
        };
        const Point<3> a = on_plane(), b = on_plane(), c = on_plane(), d = on_plane();
        EXPECT_EQ(orientation_sign(a, b, c, d), 0);
        EXPECT_EQ(orientation_sign(a, b, c, a), 0);
    }
    // A determinant of -2^-104 beside products of about 1: beyond twice the
    // precision of doubles, only the exact sum decides it.
    const double e = std::ldexp(1.0, -52);
    const Point<3> origin{{0, 0, 0}}, b{{1, 1 + e, 0}}, c{{1 + e, 1 + 2 * e, 0}},
        top{{0, 0, 1}};
    EXPECT_EQ(reference(origin, b, c, top), -1);
    EXPECT_EQ(orientation_sign(origin, b, c, top), -1);
    EXPECT_EQ(orientation_sign(origin, c, b, top), 1);
    // The fixture is hard enough to need more than doubles.
    EXPECT_GT(nb_wrong_in_doubles, 100);
}

}  // namespace
}  // namespace detail
}  // namespace lithra
