/*
 * Supplies the data manager's default weighted mean and its default orientation reads, then
 * instantiates the class for 2 and 3 dimensions. The three orientation reads share one throwing
 * helper, because the default manager has no orientation points to return.
 */
#include "platform/numerics/data_constraints_manager.h"

#include <algorithm>

#include "platform/basic/quarzel_exception.h"

namespace lithra {

template <index_t dimension>
double DataConstraintsManager<dimension>::data_points_mean_value() const {
    const index_t nb_points = nb_data_points();
    if (nb_points == 0) {
        return 0;
    }
    double weighted_sum = 0, total_weight = 0, plain_sum = 0;
    for (index_t p = 0; p < nb_points; ++p) {
        const double value = data_point_value(p);
        // A negative weight counts as zero in both sums, so it can neither pull the mean nor
        // cancel other weights.
        const double weight = std::max(0.0, data_point_weight(p));
        weighted_sum += weight * value;
        total_weight += weight;
        plain_sum += value;
    }
    // Example: values 1 and 3 with weights 1 and 3 give 10 / 4 = 2.5; with both weights zero the
    // plain mean 2 is returned.
    return total_weight > 0 ? weighted_sum / total_weight : plain_sum / nb_points;
}

namespace {

// [[noreturn]] lets the reads below end without a return statement.
[[noreturn]] void no_orientation_point(const char* read, index_t point) {
    throw QuarzelException("[DataConstraintsManager::", read, "] There is no orientation ",
                           "point ", point, ".");
}

}  // namespace

template <index_t dimension>
const Point<dimension>& DataConstraintsManager<dimension>::orientation_point_position(
    index_t point) const {
    no_orientation_point("orientation_point_position", point);
}

template <index_t dimension>
const Vector<dimension>& DataConstraintsManager<dimension>::orientation_point_normal(
    index_t point) const {
    no_orientation_point("orientation_point_normal", point);
}

template <index_t dimension>
double DataConstraintsManager<dimension>::orientation_point_weight(index_t point) const {
    no_orientation_point("orientation_point_weight", point);
}

template class DataConstraintsManager<2>;
template class DataConstraintsManager<3>;

}  // namespace lithra
