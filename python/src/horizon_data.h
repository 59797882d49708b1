// horizon_data.h: the data points of a model as numpy users give them: one
// row per point, the index of its horizon (0 for the top one, counting
// down), the thicknesses of the units between consecutive horizons and
// optional weights.
#pragma once

#include <vector>

#include "python/src/arrays.h"

namespace lithra {
namespace python {

template <index_t dimension>
struct HorizonData {
    std::vector<Point<dimension>> points;
    std::vector<index_t> horizons;
    std::vector<double> weights;
    // horizon_values: the field value of each horizon, 0 for the top one,
    // each unit below taking its thickness off (values grow upwards).
    std::vector<double> horizon_values;
};

// read_horizon_data checks the arrays: as many horizon indices and weights
// as points, indices in [0, number of thicknesses], thicknesses and weights
// positive and finite, at least one point.
template <index_t dimension>
HorizonData<dimension> read_horizon_data(const DoubleArray& points,
                                         const IndexArray& horizons,
                                         const DoubleArray& thicknesses,
                                         const py::object& weights, const char* where) {
    HorizonData<dimension> data;
    data.points = to_points<dimension>(points, where, "points");
    if (data.points.empty())
        throw QuarzelException("[", where, "] points holds no point.");
    if (thicknesses.ndim() != 1) {
        throw QuarzelException("[", where, "] thicknesses must be a 1-D array: the "
                               "thickness of the unit under each horizon but the last.");
    }
    data.horizon_values.push_back(0);
    for (py::ssize_t unit = 0; unit < thicknesses.shape(0); ++unit) {
        const double thickness = thicknesses.data()[unit];
        if (!(thickness > 0) || !std::isfinite(thickness)) {
            throw QuarzelException("[", where, "] thickness ", unit,
                                   " is not a positive finite number.");
        }
        data.horizon_values.push_back(data.horizon_values.back() - thickness);
    }
    if (horizons.ndim() != 1 ||
        horizons.shape(0) != static_cast<py::ssize_t>(data.points.size())) {
        throw QuarzelException("[", where, "] horizons must be a 1-D array with one "
                               "horizon index per point.");
    }
    for (std::size_t p = 0; p < data.points.size(); ++p) {
        const long long horizon = horizons.data()[p];
        if (horizon < 0 || horizon >= static_cast<long long>(data.horizon_values.size())) {
            throw QuarzelException("[", where, "] Point ", p, " has horizon index ",
                                   horizon, ", but the ", data.horizon_values.size() - 1,
                                   " thicknesses define horizons 0 to ",
                                   data.horizon_values.size() - 1, ".");
        }
        data.horizons.push_back(static_cast<index_t>(horizon));
    }
    data.weights.assign(data.points.size(), 1.0);
    if (!weights.is_none()) {
        const auto array = weights.cast<DoubleArray>();
        if (array.ndim() != 1 ||
            array.shape(0) != static_cast<py::ssize_t>(data.points.size())) {
            throw QuarzelException("[", where, "] weights must be a 1-D array with one "
                                   "weight per point.");
        }
        for (std::size_t p = 0; p < data.points.size(); ++p) {
            data.weights[p] = array.data()[p];
            if (!(data.weights[p] > 0) || !std::isfinite(data.weights[p])) {
                throw QuarzelException("[", where, "] Weight ", p,
                                       " is not a positive finite number.");
            }
        }
    }
    return data;
}

}  // namespace python
}  // namespace lithra
