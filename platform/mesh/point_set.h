// point_set.h: a read-only set of points in 2D or 3D, with vertex attributes.
//
//   auto points = PointSet<3>::create();
//   auto builder = PointSetBuilder<3>::create(*points);
//   index_t v = builder->create_point(Point<3>{{1, 2, 3}});
//   points->point(v);                        // (1, 2, 3)
//
// A point set is changed only through its PointSetBuilder; its queries are
// those of every mesh (see mesh.h).
#pragma once

#include <memory>

#include "platform/mesh/mesh.h"

namespace lithra {

template <index_t dimension>
class PointSetBuilder;

template <index_t dimension>
class PointSet : public Mesh<dimension> {
public:
    static std::unique_ptr<PointSet> create();
    ~PointSet();

    // clone is a deep copy: points, attributes and id.
    std::unique_ptr<PointSet> clone() const;

private:
    friend class PointSetBuilder<dimension>;
    PointSet();
};

using PointSet2D = PointSet<2>;
using PointSet3D = PointSet<3>;

}  // namespace lithra
