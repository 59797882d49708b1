/*
 * Defines the factory of TetrahedralSolidBuilder, which calls its private constructor, and
 * instantiates the builder for 3D only.
 */
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace lithra {

template <index_t dimension>
std::unique_ptr<TetrahedralSolidBuilder<dimension>>
TetrahedralSolidBuilder<dimension>::create(TetrahedralSolid<dimension>& solid) {
    return std::unique_ptr<TetrahedralSolidBuilder>(new TetrahedralSolidBuilder(solid));
}

template class TetrahedralSolidBuilder<3>;

}  // namespace lithra
