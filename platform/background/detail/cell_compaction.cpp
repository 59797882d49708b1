// cell_compaction.cpp: after an insertion, the complex keeps the live cells
// and their leaf faces only, renumbered in place.
#include "platform/background/detail/surface_insertion.h"

#include <absl/container/flat_hash_map.h>

namespace lithra {
namespace detail {
namespace exact_kernel {

void SurfaceInsertion::compact_complex() {
    for (auto& plane : planes_) {
        if (!plane.cache.empty())
            absl::flat_hash_map<index_t, signed char>().swap(plane.cache);
    }
    // Renumbering, after every insertion, so that the records of split
    // faces and dead cells never outnumber the live ones: the live cells
    // and their leaf faces move down in place, keeping their order, and the
    // chunks freed at the end are released.
    std::vector<int> new_face(faces_.size(), -1);
    std::vector<int> new_cell(cells_.size(), -1);
    int nb_cells = 0;
    for (std::size_t c = 0; c < cells_.size(); ++c) {
        Cell& cell = cells_[c];
        if (!cell.alive)
            continue;
        // Leaf lists are taken before any face moves.
        const FaceList leaves = leaf_faces(cell);
        cell.faces.assign(leaves.begin(), leaves.end());
        for (int f : cell.faces)
            new_face[f] = 0;
        new_cell[c] = nb_cells++;
    }
    int nb_faces = 0;
    for (std::size_t f = 0; f < faces_.size(); ++f) {
        if (new_face[f] < 0)
            continue;
        new_face[f] = nb_faces;
        if (static_cast<std::size_t>(nb_faces) != f)
            faces_[nb_faces] = std::move(faces_[f]);
        ++nb_faces;
    }
    faces_.resize_down(nb_faces);
    for (std::size_t c = 0; c < cells_.size(); ++c) {
        if (new_cell[c] < 0)
            continue;
        Cell& cell = cells_[c];
        for (int& f : cell.faces)
            f = new_face[f];
        cell.root = -1;
        if (static_cast<std::size_t>(new_cell[c]) != c)
            cells_[new_cell[c]] = std::move(cell);
    }
    cells_.resize_down(nb_cells);
    for (auto& cell : mesh_.cell_of_tet) {
        if (cell >= 0)
            cell = new_cell[cell];
    }
    absl::erase_if(face_of_key_, [&](auto& entry) {
        entry.second = new_face[entry.second];
        return entry.second < 0;
    });
}

}  // namespace exact_kernel
}  // namespace detail
}  // namespace lithra
