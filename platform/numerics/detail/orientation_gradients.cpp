/*
 * Derives the gradients placed at orientation points by scaling each normal by one rate, the slope
 * of a weighted least-squares plane through the data point values. The plane is fitted through D +
 * 1 normal equations in the unknowns (c, g).
 */
#include "platform/numerics/detail/orientation_gradients.h"

#include <cmath>

#include <Eigen/Dense>

namespace lithra::detail {

template <index_t D>
double data_rate(const DataConstraintsManager<D>& data) {
    // Least squares of value = c + g . (x - x0), x0 the first point (for
    // conditioning with large coordinates).
    Eigen::Matrix<double, D + 1, D + 1> normal = Eigen::Matrix<double, D + 1, D + 1>::Zero();
    Eigen::Matrix<double, D + 1, 1> rhs = Eigen::Matrix<double, D + 1, 1>::Zero();
    // Returning before reading point 0 keeps the origin lookup from running on an empty manager.
    if (data.nb_data_points() == 0)
        return 1;
    const Point<D> origin = data.data_point_position(0);
    double spread = 0;
    double first = data.data_point_value(0);
    for (index_t p = 0; p < data.nb_data_points(); ++p) {
        const double weight = data.data_point_weight(p);
        // Zero, negative and NaN weights all fail weight > 0, so such points neither enter the fit
        // nor count towards spread.
        if (!(weight > 0))
            continue;
        Eigen::Matrix<double, D + 1, 1> row;
        row[0] = 1;
        for (index_t a = 0; a < D; ++a)
            row[a + 1] = data.data_point_position(p).value(a) - origin.value(a);
        const double value = data.data_point_value(p);
        // spread is the largest gap to the first point's value; it stays 0 when every weighted
        // value equals it.
        spread = std::max(spread, std::abs(value - first));
        normal += weight * row * row.transpose();
        rhs += weight * value * row;
    }
    if (spread == 0)
        return 1;
    // The normal matrix is (D + 1) by (D + 1), for example 4 by 4 in 3D. Its tail holds g, so data
    // rising 2 per unit along one axis gives a rate of 2.
    const Eigen::Matrix<double, D + 1, 1> solution = normal.ldlt().solve(rhs);
    const double rate = solution.template tail<D>().norm();
    // A singular fit giving NaN or infinity, or a flat plane, falls back to the unit rate.
    return std::isfinite(rate) && rate > 0 ? rate : 1.0;
}

template <index_t D>
std::vector<CurvatureGradientPoint<D>> orientation_gradients(
    const DataConstraintsManager<D>& data) {
    std::vector<CurvatureGradientPoint<D>> result;
    if (data.nb_orientation_points() == 0)
        return result;
    const double rate = data_rate<D>(data);
    for (index_t p = 0; p < data.nb_orientation_points(); ++p) {
        CurvatureGradientPoint<D> point;
        point.position = data.orientation_point_position(p);
        const Vector<D>& normal = data.orientation_point_normal(p);
        for (index_t a = 0; a < D; ++a)
            point.gradient[a] = rate * normal.value(a);
        point.weight = data.orientation_point_weight(p);
        result.push_back(point);
    }
    return result;
}

template std::vector<CurvatureGradientPoint<2>> orientation_gradients(
    const DataConstraintsManager<2>&);
template std::vector<CurvatureGradientPoint<3>> orientation_gradients(
    const DataConstraintsManager<3>&);
template double data_rate(const DataConstraintsManager<2>&);
template double data_rate(const DataConstraintsManager<3>&);

}  // namespace lithra::detail
