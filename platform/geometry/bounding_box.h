// bounding_box.h: axis-aligned box, grown point by point.
//
//   BoundingBox<2> box;
//   box.add_point(Point<2>{{0, 0}});
//   box.add_point(Point<2>{{2, 1}});
//   box.contains(Point<2>{{1, 1}});   // true: the closed box
//
// A new box is empty: min() is +infinity and max() -infinity on every axis,
// contains() is false for every point and diagonal() is meaningless.
#pragma once

#include <algorithm>
#include <limits>

#include "platform/geometry/vector.h"

namespace lithra {

template <index_t dimension>
class BoundingBox {
public:
    BoundingBox() {
        std::array<double, dimension> low, high;
        low.fill(std::numeric_limits<double>::infinity());
        high.fill(-std::numeric_limits<double>::infinity());
        min_ = Point<dimension>{low};
        max_ = Point<dimension>{high};
    }

    void add_point(const Point<dimension>& point) {
        for (index_t i = 0; i < dimension; ++i) {
            min_.set_value(i, std::min(min_.value(i), point.value(i)));
            max_.set_value(i, std::max(max_.value(i), point.value(i)));
        }
    }
    void add_box(const BoundingBox& box) {
        if (box.is_empty()) return;
        add_point(box.min_);
        add_point(box.max_);
    }

    bool is_empty() const { return min_.value(0) > max_.value(0); }
    const Point<dimension>& min() const { return min_; }
    const Point<dimension>& max() const { return max_; }
    Vector<dimension> diagonal() const { return Vector<dimension>{min_, max_}; }
    Point<dimension> center() const { return (min_ + max_) * 0.5; }

    // contains is true for points of the closed box.
    bool contains(const Point<dimension>& point) const {
        for (index_t i = 0; i < dimension; ++i) {
            if (point.value(i) < min_.value(i) || point.value(i) > max_.value(i)) return false;
        }
        return true;
    }
    bool intersects(const BoundingBox& box) const {
        for (index_t i = 0; i < dimension; ++i) {
            if (box.max_.value(i) < min_.value(i) || box.min_.value(i) > max_.value(i)) {
                return false;
            }
        }
        return true;
    }

private:
    Point<dimension> min_;
    Point<dimension> max_;
};

}  // namespace lithra
