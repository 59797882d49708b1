// orientation_data.h: orientation measurements as numpy users give them:
// points, and at each a normal to the layering pointing towards the younger
// strata (up the stack, where the field grows), all with one weight.
#pragma once

#include <vector>

#include "platform/geometry/vector.h"
#include "python/src/arrays.h"

namespace lithra {
namespace python {

template <index_t dimension>
struct OrientationData {
    std::vector<Point<dimension>> points;
    std::vector<Vector<dimension>> normals;
    double weight = 1;
};

// read_orientation_data checks the arrays: both given or both None, the
// same number of rows of `dimension` finite numbers, no zero normal, and a
// positive finite weight. None gives no orientation.
template <index_t dimension>
OrientationData<dimension> read_orientation_data(const py::object& points,
                                                 const py::object& normals, double weight,
                                                 const char* where) {
    OrientationData<dimension> data;
    if (points.is_none() != normals.is_none()) {
        throw QuarzelException("[", where, "] orientation_points and orientation_normals "
                               "go together: give both or neither.");
    }
    if (!(weight > 0) || !std::isfinite(weight)) {
        throw QuarzelException("[", where,
                               "] orientation_weight must be a positive finite number.");
    }
    data.weight = weight;
    if (points.is_none())
        return data;
    data.points = to_points<dimension>(points.cast<DoubleArray>(), where, "orientation_points");
    const auto vectors =
        to_points<dimension>(normals.cast<DoubleArray>(), where, "orientation_normals");
    if (vectors.size() != data.points.size()) {
        throw QuarzelException("[", where, "] There are ", vectors.size(),
                               " orientation normals for ", data.points.size(),
                               " orientation points.");
    }
    for (std::size_t p = 0; p < vectors.size(); ++p) {
        Vector<dimension> normal;
        for (index_t axis = 0; axis < dimension; ++axis)
            normal.set_value(axis, vectors[p].value(axis));
        if (!(normal.length() > 0)) {
            throw QuarzelException("[", where, "] Orientation normal ", p, " is zero.");
        }
        data.normals.push_back(normal);
    }
    return data;
}

}  // namespace python
}  // namespace lithra
