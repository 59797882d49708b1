// arrays.h: numpy arrays read into the library's points and boxes, with the
// checks that turn a wrong shape or a non-finite number into a clear error
// instead of a crash deep inside a model.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/bounding_box.h"

namespace lithra {
namespace python {

namespace py = pybind11;

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;
using IndexArray = py::array_t<long long, py::array::c_style | py::array::forcecast>;

// to_points reads an (n, dimension) array. `where` names the Python call and
// `what` the argument in messages.
template <index_t dimension>
std::vector<Point<dimension>> to_points(const DoubleArray& array, const char* where,
                                        const char* what) {
    if (array.ndim() != 2 || array.shape(1) != dimension) {
        throw QuarzelException("[", where, "] ", what, " must be an array of shape (n, ",
                               dimension, ").");
    }
    std::vector<Point<dimension>> points(array.shape(0));
    const double* values = array.data();
    for (std::size_t p = 0; p < points.size(); ++p) {
        for (index_t axis = 0; axis < dimension; ++axis) {
            const double value = values[p * dimension + axis];
            if (!std::isfinite(value)) {
                throw QuarzelException("[", where, "] ", what, " has a coordinate that is "
                                       "not a finite number (row ", p, ").");
            }
            points[p].set_value(axis, value);
        }
    }
    return points;
}

// to_box reads a (2, dimension) array: the lowest corner, then the highest,
// with a positive extent along every axis.
template <index_t dimension>
BoundingBox<dimension> to_box(const DoubleArray& array, const char* where) {
    if (array.ndim() != 2 || array.shape(0) != 2) {
        throw QuarzelException("[", where, "] box must be an array of shape (2, ", dimension,
                               "): its lowest corner, then its highest.");
    }
    const auto corners = to_points<dimension>(array, where, "box");
    for (index_t axis = 0; axis < dimension; ++axis) {
        if (!(corners[0].value(axis) < corners[1].value(axis))) {
            throw QuarzelException("[", where, "] box has no positive extent along axis ",
                                   axis, ": its first row must be its lowest corner.");
        }
    }
    BoundingBox<dimension> box;
    box.add_point(corners[0]);
    box.add_point(corners[1]);
    return box;
}

// to_points_array copies points into an (n, dimension) array.
template <index_t dimension>
DoubleArray to_points_array(const std::vector<Point<dimension>>& points) {
    DoubleArray array({static_cast<py::ssize_t>(points.size()),
                       static_cast<py::ssize_t>(dimension)});
    double* values = array.mutable_data();
    for (std::size_t p = 0; p < points.size(); ++p) {
        for (index_t axis = 0; axis < dimension; ++axis)
            values[p * dimension + axis] = points[p].value(axis);
    }
    return array;
}

// grid_axes: node positions of a grid of `shape` nodes spanning the box,
// nodes on its faces (np.linspace along each axis).
template <index_t dimension>
std::vector<std::vector<double>> grid_axes(const BoundingBox<dimension>& box,
                                           const std::vector<long long>& shape,
                                           const char* where) {
    if (shape.size() != dimension) {
        throw QuarzelException("[", where, "] shape must have ", dimension, " node counts.");
    }
    std::vector<std::vector<double>> axes(dimension);
    for (index_t axis = 0; axis < dimension; ++axis) {
        if (shape[axis] < 2 || shape[axis] > 100000) {
            throw QuarzelException("[", where, "] shape must count 2 to 100000 nodes "
                                   "along each axis.");
        }
        const double low = box.min().value(axis), high = box.max().value(axis);
        for (long long n = 0; n < shape[axis]; ++n) {
            axes[axis].push_back(n + 1 == shape[axis]
                                     ? high
                                     : low + (high - low) * double(n) / double(shape[axis] - 1));
        }
    }
    return axes;
}

}  // namespace python
}  // namespace lithra
