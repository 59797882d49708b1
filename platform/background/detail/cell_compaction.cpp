// cell_compaction.cpp: after an insertion, the complex keeps the leaf faces
// of its cells and drops the records of split faces and dead cells once
// they outnumber the live ones.
#include "platform/background/detail/surface_insertion.h"

#include <absl/container/flat_hash_map.h>

namespace lithra {
namespace detail {
namespace exact_kernel {

void SurfaceInsertion::compact_complex() {
    CellComplex& complex = mesh_.complex;
    // Cells made or cut here keep leaf faces only; dead cells free theirs.
    for (int root : roots_) {
        for (int piece : pieces_of_root_.at(root)) {
            if (cells_[piece].alive) {
                const FaceList leaves = leaf_faces(cells_[piece]);
                cells_[piece].faces.assign(leaves.begin(), leaves.end());
            }
        }
    }
    for (auto& cell : cells_) {
        if (!cell.alive && !cell.faces.empty())
            std::vector<int>().swap(cell.faces);
    }
    for (auto& plane : planes_) {
        if (!plane.cache.empty())
            absl::flat_hash_map<index_t, signed char>().swap(plane.cache);
    }
    if (2 * complex.nb_dead_faces < faces_.size() &&
        2 * complex.nb_dead_cells < cells_.size()) {
        return;
    }

    // Renumbering: live cells with their leaf faces only.
    std::vector<int> new_cell(cells_.size(), -1);
    std::vector<int> new_face(faces_.size(), -1);
    decltype(CellComplex::cells) cells;
    decltype(CellComplex::faces) faces;
    cells.reserve(cells_.size() - complex.nb_dead_cells);
    faces.reserve(faces_.size() - complex.nb_dead_faces);
    for (std::size_t c = 0; c < cells_.size(); ++c) {
        if (!cells_[c].alive)
            continue;
        Cell cell;
        cell.inner = cells_[c].inner;
        const FaceList leaves = leaf_faces(cells_[c]);
        cell.faces.assign(leaves.begin(), leaves.end());
        for (int& f : cell.faces) {
            if (new_face[f] < 0) {
                new_face[f] = static_cast<int>(faces.size());
                faces.push_back(std::move(faces_[f]));
            }
            f = new_face[f];
        }
        new_cell[c] = static_cast<int>(cells.size());
        cells.push_back(std::move(cell));
    }
    for (auto& cell : mesh_.cell_of_tet) {
        if (cell >= 0)
            cell = new_cell[cell];
    }
    absl::erase_if(face_of_key_, [&](auto& entry) {
        entry.second = new_face[entry.second];
        return entry.second < 0;
    });
    faces_ = std::move(faces);
    cells_ = std::move(cells);
    complex.nb_dead_faces = 0;
    complex.nb_dead_cells = 0;
}

}  // namespace exact_kernel
}  // namespace detail
}  // namespace lithra
