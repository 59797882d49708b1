// tetrahedral_solid_builder.h: the builder of a TetrahedralSolid.
//
//   auto builder = TetrahedralSolidBuilder<3>::create(*solid);
//   builder->create_tetrahedra(tetrahedra);
//   builder->compute_polyhedron_adjacencies();
//
// It is a SolidMeshBuilder: see solid_mesh_builder.h for what every call
// keeps consistent.
#pragma once

#include <memory>

#include "platform/mesh/solid_mesh_builder.h"
#include "platform/mesh/tetrahedral_solid.h"

namespace lithra {

template <index_t dimension>
class TetrahedralSolidBuilder : public SolidMeshBuilder<dimension> {
public:
    static std::unique_ptr<TetrahedralSolidBuilder> create(
        TetrahedralSolid<dimension>& solid);

private:
    explicit TetrahedralSolidBuilder(TetrahedralSolid<dimension>& solid)
        : SolidMeshBuilder<dimension>(solid) {}
};

}  // namespace lithra
