// data_constraints_manager.h: what a curvature-minimisation solver reads of
// its data points: position, value and weight of each.
//
//   class MyData : public DataConstraintsManager<2> { ...override the four reads... };
//   FDMCurvatureMinimization<2> solver(grid, my_data);
//
// Values are read at solve time, so a derived class may let them change
// between solves without re-adding points.
//
// Orientation points, apart from the data points (none unless a derived class
// overrides the four orientation reads): where the field's gradient should be
// parallel to a unit normal that points towards increasing values (the
// stratigraphic order), with a weight. How the solvers turn them into
// gradients: orientation_gradients.h.
#pragma once

#include "platform/basic/common.h"
#include "platform/geometry/point.h"
#include "platform/geometry/vector.h"

namespace lithra {

template <index_t dimension>
class DataConstraintsManager {
public:
    DataConstraintsManager(const DataConstraintsManager&) = default;
    DataConstraintsManager& operator=(const DataConstraintsManager&) = delete;
    virtual ~DataConstraintsManager() = default;

    virtual index_t nb_data_points() const = 0;
    // data_points_mean_value is the weighted mean of the data values (weights
    // clamped at zero), or the plain mean when every weight is zero; 0 for no
    // point.
    virtual double data_points_mean_value() const;
    virtual const Point<dimension>& data_point_position(index_t point) const = 0;
    virtual double data_point_value(index_t point) const = 0;
    virtual double data_point_weight(index_t point) const = 0;

    virtual index_t nb_orientation_points() const { return 0; }
    // The three reads of an orientation point below nb_orientation_points();
    // the default ones, for no point, throw QuarzelException.
    virtual const Point<dimension>& orientation_point_position(index_t point) const;
    // orientation_point_normal: of length 1.
    virtual const Vector<dimension>& orientation_point_normal(index_t point) const;
    virtual double orientation_point_weight(index_t point) const;

protected:
    DataConstraintsManager() = default;
};

}  // namespace lithra
