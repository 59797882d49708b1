// cell_tetrahedralisation.cpp: after the last triangle, the cells to rebuild
// are chosen, each coned from an apex, and their tetrahedra replace the old
// ones.
#include "platform/background/detail/surface_insertion.h"

#include <exception>
#include <numeric>
#include <thread>
#include <unordered_map>

#include <absl/container/flat_hash_set.h>

namespace lithra {
namespace detail {
namespace exact_kernel {
namespace {

// in_two_threads calls action(i) for every i below n, the upper half on a
// second thread; the calls must not write to shared data. An exception
// thrown by a call is thrown here once both halves are done.
template <typename Action>
void in_two_threads(std::size_t n, const Action& action) {
    // Below this, a thread costs more than it saves.
    constexpr std::size_t kMinimum = 256;
    if (n < kMinimum) {
        for (std::size_t i = 0; i < n; ++i)
            action(i);
        return;
    }
    std::exception_ptr failure;
    std::thread helper([&] {
        try {
            for (std::size_t i = n / 2; i < n; ++i)
                action(i);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        for (std::size_t i = 0; i < n / 2; ++i)
            action(i);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

std::size_t SurfaceInsertion::count_apexes(const FaceList& leaves) {
    // (vertex, does not fit): sorted, a vertex's first entry says whether
    // any of its faces refuses it.
    absl::InlinedVector<std::pair<index_t, bool>, 48> refusals;
    for (int f : leaves) {
        Face& face = faces_[f];
        prepare_shape(face);
        for (std::size_t i = 0; i < face.cycle.size(); ++i)
            refusals.emplace_back(face.cycle[i], !fans_from(face, i, false));
    }
    std::sort(refusals.begin(), refusals.end(),
              [](const auto& x, const auto& y) { return x > y; });
    std::size_t count = 0;
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        if (i == 0 || refusals[i].first != refusals[i - 1].first)
            count += !refusals[i].second;
    }
    return count;
}

index_t SurfaceInsertion::choose_apex(const FaceList& leaves) {
    // (vertex, leaf, position) for every corner of every leaf, by vertex:
    // the faces holding each vertex, read in one pass.
    struct Corner {
        index_t vertex;
        int leaf;
        int position;
        bool operator<(const Corner& other) const { return vertex < other.vertex; }
    };
    absl::InlinedVector<Corner, 48> corners;
    std::size_t nb_all = 0;
    for (std::size_t l = 0; l < leaves.size(); ++l) {
        Face& face = faces_[leaves[l]];
        prepare_shape(face);
        for (std::size_t i = 0; i < face.cycle.size(); ++i)
            corners.push_back({face.cycle[i], static_cast<int>(l), static_cast<int>(i)});
        nb_all += face.triangulated ? face.triangles.size() : face.cycle.size() - 2;
    }
    std::stable_sort(corners.begin(), corners.end());

    // The cell is coned from one of its vertices v over the triangles of the
    // faces not holding v; the faces holding v must then be fans from v. A
    // face triangulated already keeps its triangles, and a face that the
    // cell on its other side will fan from its apex is reserved to it, so
    // each cell takes, among the vertices compatible with both, the one
    // giving the fewest tetrahedra.
    absl::InlinedVector<std::pair<std::size_t, index_t>, 16> candidates;
    for (std::size_t first = 0; first < corners.size();) {
        const index_t v = corners[first].vertex;
        bool valid = true;
        // The tetrahedra: the triangles of the faces not holding v.
        std::size_t nb_tets = nb_all;
        std::size_t k = first;
        for (; k < corners.size() && corners[k].vertex == v; ++k) {
            const Face& face = faces_[leaves[corners[k].leaf]];
            valid = valid && fans_from(face, corners[k].position, true);
            nb_tets -= face.triangulated ? face.triangles.size() : face.cycle.size() - 2;
        }
        first = k;
        if (valid)
            candidates.emplace_back(nb_tets, v);
    }
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [nb_tets, v] : candidates) {
        // v must not lie in the plane of a face it is not on (a face split
        // in two coplanar leaves, for instance).
        bool valid = true;
        for (int f : leaves) {
            const Face& face = faces_[f];
            if (std::find(face.cycle.begin(), face.cycle.end(), v) != face.cycle.end())
                continue;
            const auto& t = face.spanning;
            const bool coplanar =
                face.plane >= 0 ? sign(face.plane, v) == 0
                                : orientation_of(t[0], t[1], t[2], v) == CGAL::COPLANAR;
            if (coplanar) {
                valid = false;
                break;
            }
        }
        if (!valid)
            continue;
        for (int f : leaves) {
            Face& face = faces_[f];
            if (!face.triangulated && face.cycle.size() > 3 &&
                std::find(face.cycle.begin(), face.cycle.end(), v) != face.cycle.end()) {
                face.reserved = v;
            }
        }
        return v;
    }
    return NO_ID;
}

void SurfaceInsertion::tetrahedralize(int id, const FaceList& leaves, index_t apex,
                                      HugePageVector<std::array<index_t, 4>>& out) {
    if (cells_[id].inner != NO_ID)
        apex = NO_ID;
    for (int f : leaves) {
        Face& face = faces_[f];
        const bool on_face =
            apex != NO_ID &&
            std::find(face.cycle.begin(), face.cycle.end(), apex) != face.cycle.end();
        triangulate_face(face, on_face                  ? apex
                               : face.reserved != NO_ID ? face.reserved
                                                        : NO_ID);
    }
    if (apex == NO_ID && cells_[id].inner != NO_ID) {
        apex = cells_[id].inner;
    } else if (apex == NO_ID) {
        // No vertex sees the cell conformingly: cone from the centroid of four
        // affinely independent vertices, strictly inside the convex cell.
        const auto& t = faces_[leaves.front()].spanning;
        index_t fourth = NO_ID;
        for (int f : leaves) {
            for (index_t v : faces_[f].cycle) {
                if (fourth == NO_ID &&
                    orientation_of(t[0], t[1], t[2], v) != CGAL::COPLANAR) {
                    fourth = v;
                }
            }
        }
        apex = mesh_.add_vertex(CGAL::centroid(mesh_.exact_point(t[0]), mesh_.exact_point(t[1]),
                                               mesh_.exact_point(t[2]),
                                               mesh_.exact_point(fourth)));
        cells_[id].inner = apex;
    }
    // A face's triangles all wind as its cycle and the apex lies off the
    // faces it is not on, so one orientation per face serves all of them.
    for (int f : leaves) {
        const Face& face = faces_[f];
        CGAL::Orientation orientation = CGAL::COPLANAR;
        for (const auto& t : face.triangles) {
            if (t[0] == apex || t[1] == apex || t[2] == apex)
                continue;
            if (orientation == CGAL::COPLANAR)
                orientation = orientation_of(apex, t[0], t[1], t[2]);
            if (orientation == CGAL::POSITIVE) {
                out.push_back({{apex, t[0], t[1], t[2]}});
            } else if (orientation == CGAL::NEGATIVE) {
                out.push_back({{apex, t[0], t[2], t[1]}});
            }
        }
    }
}

std::vector<index_t> SurfaceInsertion::tets_around_edge(index_t start, index_t a,
                                                        index_t b) const {
    std::vector<index_t> result{start};
    const auto& tet = mesh_.tets[start];
    absl::InlinedVector<local_index_t, 2> others;
    for (local_index_t k = 0; k < 4; ++k) {
        if (tet[k] != a && tet[k] != b)
            others.push_back(k);
    }
    for (local_index_t first : others) {
        index_t current = start;
        local_index_t through = first;
        while (true) {
            const index_t next = mesh_.adjacency[current][through];
            if (next == NO_ID || next == start)
                break;
            result.push_back(next);
            // The facet crossed has a, b and a third vertex s; the next facet
            // around the edge in `next` is the one opposite s.
            const Key3 crossed = facet_key(mesh_.tets[current], through);
            index_t s = NO_ID;
            for (index_t v : crossed) {
                if (v != a && v != b)
                    s = v;
            }
            const auto& next_tet = mesh_.tets[next];
            local_index_t k = 0;
            while (next_tet[k] != s)
                ++k;
            current = next;
            through = k;
        }
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

void SurfaceInsertion::finish() {
    // The tetrahedra of each cell, for the cells of the complex so far.
    const std::size_t nb_indexed = cells_.size();
    HugePageVector<index_t> first(nb_indexed + 1, 0);
    for (int cell : mesh_.cell_of_tet) {
        if (cell >= 0)
            ++first[static_cast<std::size_t>(cell) + 1];
    }
    std::partial_sum(first.begin(), first.end(), first.begin());
    HugePageVector<index_t> cell_tets(first.back());
    {
        HugePageVector<index_t> next(first.begin(), first.end() - 1);
        for (index_t t = 0; t < mesh_.cell_of_tet.size(); ++t) {
            const int cell = mesh_.cell_of_tet[t];
            if (cell >= 0)
                cell_tets[next[static_cast<std::size_t>(cell)]++] = t;
        }
    }
    // A cell made here from a tetrahedron has only that one.
    std::unordered_map<int, index_t> single;  // stable references
    auto tets_of = [&](int cell) -> absl::Span<const index_t> {
        if (static_cast<std::size_t>(cell) < nb_indexed)
            return absl::MakeConstSpan(cell_tets.data() + first[cell],
                                       first[cell + 1] - first[cell]);
        return absl::MakeConstSpan(&single.at(cell), 1);
    };
    auto take_tet = [&](index_t t) {
        const std::size_t before = cells_.size();
        const int root = root_of_tet(t);
        if (cells_.size() != before)
            single.emplace(root, t);
    };

    // Cells met that share a split segment with other cells: those join, since
    // their faces holding the segment grow.
    for (const auto& [key, root] : old_segment_splits_) {
        for (index_t t : tets_of(root)) {
            const auto& tet = mesh_.tets[t];
            if (std::count(tet.begin(), tet.end(), key[0]) == 0 ||
                std::count(tet.begin(), tet.end(), key[1]) == 0) {
                continue;
            }
            for (index_t around : tets_around_edge(t, key[0], key[1]))
                take_tet(around);
            break;
        }
    }
    // Faces that changed (split, or grown by split segments) lose their
    // triangles: the tetrahedra on both sides of these are rebuilt, so the
    // cell across such a facet joins too.
    Key3Set stale;
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        const int root = roots_[i];
        FaceList walk(cells_[root].faces.begin(), cells_[root].faces.end());
        while (!walk.empty()) {
            Face& face = faces_[walk.back()];
            walk.pop_back();
            if (face.children[0] < 0) {
                expand(face);
            } else {
                walk.push_back(face.children[0]);
                walk.push_back(face.children[1]);
            }
            if ((face.children[0] >= 0 || !face.triangulated) &&
                !face.triangles.empty()) {
                for (const auto& triangle : face.triangles)
                    stale.insert(key3(triangle));
                face.triangles.clear();
            }
        }
        for (index_t t : tets_of(root)) {
            for (local_index_t f = 0; f < 4; ++f) {
                const index_t other = mesh_.adjacency[t][f];
                if (other != NO_ID && stale.contains(facet_key(mesh_.tets[t], f)))
                    take_tet(other);
            }
        }
    }

    // The roots to rebuild: cut, or with a face that changed.
    std::vector<int> rebuilt;
    HugePageHashSet<index_t> region;
    for (int root : roots_) {
        bool touched = !cells_[root].alive;
        for (int f : leaf_faces(cells_[root])) {
            expand(faces_[f]);
            touched |= !faces_[f].triangulated;
        }
        if (!touched)
            continue;
        rebuilt.push_back(root);
        for (index_t t : tets_of(root))
            region.insert(t);
    }
    for (const Key3& key : stale) {
        mesh_.tags.erase(key);
        face_of_key_.erase(key);
    }
    // Tags of faces kept whole change in place.
    for (int f : retagged_) {
        Face& face = faces_[f];
        face.tags_changed = false;
        if (face.children[0] >= 0 || !face.triangulated)
            continue;
        for (const auto& triangle : face.triangles)
            mesh_.tags[key3(triangle)] = face.tags;
    }

    // Rebuild: tetrahedralise every live piece of the rebuilt roots.
    HugePageVector<std::array<index_t, 4>> new_tets;
    HugePageVector<index_t> new_origins;
    HugePageVector<int> new_cells;
    // Apexes are chosen most constrained cells first: a cell with few
    // possible apexes takes one before its neighbours' reservations can
    // take it away. Cells with an inner vertex cone from it.
    std::vector<int> pieces;
    for (int root : rebuilt) {
        for (int piece : pieces_of_root_.at(root))
            pieces.push_back(piece);
    }
    // The faces' shapes and the apex counts, which read the complex and
    // write to one face or count each, on two threads; a face whose shape
    // needs a new entry of a shared table is shaped afterwards.
    // Each piece's leaf faces, once: the steps below all read them.
    std::vector<FaceList> piece_leaves;
    piece_leaves.reserve(pieces.size());
    for (int piece : pieces)
        piece_leaves.push_back(leaf_faces(cells_[piece]));
    std::vector<int> unshaped;
    for (const FaceList& leaves : piece_leaves) {
        for (int f : leaves) {
            if (!faces_[f].shaped)
                unshaped.push_back(f);
        }
    }
    std::sort(unshaped.begin(), unshaped.end());
    unshaped.erase(std::unique(unshaped.begin(), unshaped.end()), unshaped.end());
    std::vector<char> shaped(unshaped.size(), 0);
    in_two_threads(unshaped.size(), [&](std::size_t i) {
        shaped[i] = prepare_shape(faces_[unshaped[i]], true);
    });
    for (std::size_t i = 0; i < unshaped.size(); ++i) {
        if (!shaped[i])
            prepare_shape(faces_[unshaped[i]]);
    }
    std::vector<std::size_t> counts(pieces.size(), 0);
    in_two_threads(pieces.size(), [&](std::size_t i) {
        if (cells_[pieces[i]].inner == NO_ID)
            counts[i] = count_apexes(piece_leaves[i]);
    });
    std::vector<std::pair<std::size_t, std::size_t>> order;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (cells_[pieces[i]].inner == NO_ID)
            order.emplace_back(counts[i], i);
    }
    std::stable_sort(order.begin(), order.end());
    std::vector<index_t> apexes(pieces.size(), NO_ID);
    for (const auto& [count, i] : order)
        apexes[i] = choose_apex(piece_leaves[i]);
    std::size_t next_piece = 0;
    for (int root : rebuilt) {
        const index_t origin = tets_of(root).front();
        for (int piece : pieces_of_root_.at(root)) {
            tetrahedralize(piece, piece_leaves[next_piece], apexes[next_piece], new_tets);
            ++next_piece;
            new_origins.resize(new_tets.size(), origin);
            new_cells.resize(new_tets.size(), piece);
        }
    }
    for (const FaceList& leaves : piece_leaves) {
        for (int f : leaves) {
            Face& face = faces_[f];
            face.reserved = NO_ID;
            for (const auto& triangle : face.triangles) {
                if (face.tags.empty())
                    break;
                mesh_.tags[key3(triangle)] = face.tags;
            }
        }
    }
    std::vector<FaceList>().swap(piece_leaves);
    if (!region.empty())
        mesh_.replace_tetrahedra(region, new_tets, new_origins, new_cells);
    compact_complex();
}

}  // namespace exact_kernel
}  // namespace detail
}  // namespace lithra
