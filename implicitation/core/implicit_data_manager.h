// implicit_data_manager.h: the scattered data points that constrain one
// implicit scalar field, grouped in sets, served to the numerics solvers.
//
//   ImplicitDataManager<2> data;
//   data.add_data_pointset(horizon.id(), picks, 1.0);   // points of one horizon, weight
//   1 data.set_data_value(horizon.id(), 0.0);             // its iso-value, changeable
//   later ScalarFunctionComputer<2> computer(data, box, 10.0);
//
// A set is keyed by a uuid (in practice the horizon's) and its points share
// one weight, fixed when they are added. The value of a set is looked up when
// a solver reads it, so set_data_value between solves changes every point of
// that set, including points added before. Points are only ever added, and
// keep their order of addition: the k-th point added overall has index k - 1.
//
// Orientation points are kept apart from the data points (the data point
// calls and indices ignore them): each carries a normal, stored with length
// 1, pointing towards increasing values, and a weight; the solvers fit the
// field's gradient to it (platform/numerics/detail/orientation_gradients.h).
//
//   data.add_orientation_pointset(dips, {Vector<3>{{0.1, 0, 1}}}, 1.0);
#pragma once

#include <memory>

#include <absl/types/span.h>

#include "platform/basic/uuid.h"
#include "platform/mesh/point_set.h"
#include "platform/numerics/data_constraints_manager.h"

namespace lithra {

template <index_t dimension>
class ImplicitDataManager : public DataConstraintsManager<dimension> {
public:
    ImplicitDataManager();
    // The moved-from manager may only be destroyed.
    ImplicitDataManager(ImplicitDataManager&& other);
    ImplicitDataManager(const ImplicitDataManager&) = delete;
    ImplicitDataManager& operator=(const ImplicitDataManager&) = delete;
    ~ImplicitDataManager() override;

    index_t nb_data_points() const override;
    // data_point_position of a point index below nb_data_points().
    const Point<dimension>& data_point_position(index_t point) const override;
    // data_point_value is the value of the point's set; throws std::out_of_range
    // when that set has no value.
    double data_point_value(index_t point) const override;
    double data_point_weight(index_t point) const override;

    // add_data_pointset appends every vertex of points, in order, to the set
    // data_set with the given weight. points is not changed.
    void add_data_pointset(const uuid& data_set, const PointSet<dimension>& points,
                           double weight);
    // set_data_value sets or replaces the value of a set.
    void set_data_value(const uuid& data_set, double value);
    // data_value_from_uuid throws std::out_of_range for a set without value.
    double data_value_from_uuid(const uuid& data_set) const;

    // add_orientation_pointset appends every vertex of points with the normal
    // of the same index and the weight. Throws QuarzelException, adding
    // nothing, when the counts differ, a normal is zero or not finite, or the
    // weight is negative or not finite.
    void add_orientation_pointset(const PointSet<dimension>& points,
                                  absl::Span<const Vector<dimension>> normals,
                                  double weight);
    index_t nb_orientation_points() const override;
    const Point<dimension>& orientation_point_position(index_t point) const override;
    const Vector<dimension>& orientation_point_normal(index_t point) const override;
    double orientation_point_weight(index_t point) const override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
