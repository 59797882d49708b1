// model_insertion_demo.h: the demo's 3D insertion: a surface drawn along the
// layers in the stratigraphic space of a faulted two-block model, inserted,
// and the model rebuilt around it.
//
//   demo::inserted_stratigraphic_surface("out");
//   // out/inserted_surface_model_surface_*.vtp, ..._block_*.vtu,
//   // out/inserted_surface_slice.png
#pragma once

#include <string>

namespace lithra {
namespace demo {

// inserted_stratigraphic_surface writes, in the folder `out`, the rebuilt
// model's surfaces and blocks as VTK files and a picture of a vertical slice
// across the fault. The inserter's own output files
// (xyz_surface_to_insert_*.qz_tsf3d) are written in the folder too.
void inserted_stratigraphic_surface(const std::string& out);

}  // namespace demo
}  // namespace lithra
