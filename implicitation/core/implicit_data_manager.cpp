/*
 * Keeps data points in a PointSet whose two vertex attributes record each point's set uuid and
 * weight. Values live in a separate map keyed by uuid, so a point's value is resolved only when it
 * is read and follows the latest set_data_value for its set. Orientation points sit in three
 * parallel vectors of position, unit normal and weight, appended together so that one index
 * addresses all three.
 */
#include "implicitation/core/implicit_data_manager.h"

#include <cmath>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"

#include "platform/mesh/point_set_builder.h"

namespace lithra {
namespace {

constexpr char DATA_SET_ATTRIBUTE[] = "lithra_implicit_data_id";
constexpr char WEIGHT_ATTRIBUTE[] = "lithra_implicit_weight";

}  // namespace

template <index_t dimension>
class ImplicitDataManager<dimension>::Impl {
public:
    // Both attributes are looked up or created on the new point set by their fixed names, so each
    // later vertex carries a set uuid and a weight.
    Impl()
        : points(PointSet<dimension>::create()),
          data_sets(points->vertex_attribute_manager()
                        .template find_or_create_attribute<VariableAttribute, uuid>(
                            DATA_SET_ATTRIBUTE, uuid{}, {true, false})),
          weights(points->vertex_attribute_manager()
                      .template find_or_create_attribute<VariableAttribute, double>(
                          WEIGHT_ATTRIBUTE, 0.0, {true, false})) {}

    std::unique_ptr<PointSet<dimension>> points;
    std::shared_ptr<VariableAttribute<uuid>> data_sets;
    std::shared_ptr<VariableAttribute<double>> weights;
    // Holds one value per set uuid. A set never given a value has no entry, which is what makes
    // reads of its points throw.
    absl::flat_hash_map<uuid, double> values;
    std::vector<Point<dimension>> orientation_positions;
    std::vector<Vector<dimension>> orientation_normals;
    std::vector<double> orientation_weights;
};

template <index_t dimension>
ImplicitDataManager<dimension>::ImplicitDataManager() : impl_(std::make_unique<Impl>()) {}

// The base part is built from other, passed as an lvalue, and the Impl pointer is taken over,
// leaving other without one.
template <index_t dimension>
ImplicitDataManager<dimension>::ImplicitDataManager(ImplicitDataManager&& other)
    : DataConstraintsManager<dimension>(other), impl_(std::move(other.impl_)) {}

template <index_t dimension>
ImplicitDataManager<dimension>::~ImplicitDataManager() = default;

template <index_t dimension>
index_t ImplicitDataManager<dimension>::nb_data_points() const {
    return impl_->points->nb_vertices();
}

template <index_t dimension>
const Point<dimension>& ImplicitDataManager<dimension>::data_point_position(
    index_t point) const {
    return impl_->points->point(point);
}

template <index_t dimension>
double ImplicitDataManager<dimension>::data_point_value(index_t point) const {
    // Makes two lookups: the vertex attribute gives the point's set uuid, then the map gives that
    // set's current value. at throws std::out_of_range when the set has no value.
    return impl_->values.at(impl_->data_sets->value(point));
}

template <index_t dimension>
double ImplicitDataManager<dimension>::data_point_weight(index_t point) const {
    return impl_->weights->value(point);
}

template <index_t dimension>
void ImplicitDataManager<dimension>::add_data_pointset(const uuid& data_set,
                                                       const PointSet<dimension>& points,
                                                       double weight) {
    auto builder = PointSetBuilder<dimension>::create(*impl_->points);
    for (index_t i = 0; i < points.nb_vertices(); ++i) {
        // create_point returns the new vertex's index, which is then tagged with this call's set
        // and weight.
        const index_t vertex = builder->create_point(points.point(i));
        impl_->data_sets->set_value(vertex, data_set);
        impl_->weights->set_value(vertex, weight);
    }
}

template <index_t dimension>
void ImplicitDataManager<dimension>::set_data_value(const uuid& data_set, double value) {
    // operator[] inserts or overwrites, so a second call for the same set replaces the value seen
    // by every point of that set.
    impl_->values[data_set] = value;
}

template <index_t dimension>
double ImplicitDataManager<dimension>::data_value_from_uuid(const uuid& data_set) const {
    return impl_->values.at(data_set);
}

template <index_t dimension>
void ImplicitDataManager<dimension>::add_orientation_pointset(
    const PointSet<dimension>& points, absl::Span<const Vector<dimension>> normals,
    double weight) {
    const char* where = "[ImplicitDataManager::add_orientation_pointset]";
    if (normals.size() != points.nb_vertices()) {
        throw QuarzelException(where, " There are ", normals.size(), " normals for ",
                               points.nb_vertices(), " points.");
    }
    // Written as !(weight >= 0) so that a NaN weight is rejected along with negative and infinite
    // ones.
    if (!(weight >= 0) || !std::isfinite(weight)) {
        throw QuarzelException(where, " The weight must be zero or positive and finite.");
    }
    // Every normal is checked before anything is appended, so a throw leaves all three orientation
    // vectors unchanged.
    for (std::size_t p = 0; p < normals.size(); ++p) {
        const double length = normals[p].length();
        if (!(length > 0) || !std::isfinite(length)) {
            throw QuarzelException(where, " Normal ", p, " is zero or not finite.");
        }
    }
    for (index_t p = 0; p < points.nb_vertices(); ++p) {
        impl_->orientation_positions.push_back(points.point(p));
        // Each normal is stored scaled by 1 / length; for example, a normal (3, 4) becomes (0.6,
        // 0.8).
        impl_->orientation_normals.push_back(normals[p] * (1 / normals[p].length()));
        impl_->orientation_weights.push_back(weight);
    }
}

template <index_t dimension>
index_t ImplicitDataManager<dimension>::nb_orientation_points() const {
    return static_cast<index_t>(impl_->orientation_positions.size());
}

template <index_t dimension>
const Point<dimension>& ImplicitDataManager<dimension>::orientation_point_position(
    index_t point) const {
    // at throws std::out_of_range for an index at or past nb_orientation_points().
    return impl_->orientation_positions.at(point);
}

template <index_t dimension>
const Vector<dimension>& ImplicitDataManager<dimension>::orientation_point_normal(
    index_t point) const {
    return impl_->orientation_normals.at(point);
}

template <index_t dimension>
double ImplicitDataManager<dimension>::orientation_point_weight(index_t point) const {
    return impl_->orientation_weights.at(point);
}

// These explicit instantiations give the only dimensions, 2 and 3, for which this file defines the
// members.
template class ImplicitDataManager<2>;
template class ImplicitDataManager<3>;

}  // namespace lithra
