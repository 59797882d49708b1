// mesh_library.h: initialisation of the mesh module (meshes, grids, files).
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class QuarzelMeshLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
