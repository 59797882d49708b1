// cell_complex.h: the convex cells that the exact kernel's tetrahedra
// triangulate, kept from one insertion to the next (private to the kernel,
// see exact_tetrahedra.h for the insertion scheme).
//
//   exact_kernel::CellComplex& complex = ...;
//   for (int f : complex.cells[c].faces)   // faces, split ones included
//       use(complex.faces[f].cycle);       // a convex polygon's vertices
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>
#include <absl/hash/hash.h>

#include "platform/background/detail/exact_kernel_types.h"
#include "platform/background/detail/exact_tetrahedra.h"
#include "platform/background/detail/homogeneous_point.h"
#include "platform/basic/huge_page_allocator.h"
#include "platform/geometry/tetrahedron.h"

namespace lithra {
namespace detail {
namespace exact_kernel {

using Key2 = std::array<index_t, 2>;
using Key3 = std::array<index_t, 3>;
using Cycle = absl::InlinedVector<index_t, 8>;
using FaceList = absl::InlinedVector<int, 12>;
// CornerFlags: per position of a cycle, whether it is a strict corner (or,
// for fan_apexes' result, a possible fan apex).
using CornerFlags = absl::InlinedVector<bool, 8>;

// KeyEqual: key equality member by member. The hash tables of facets and
// segments compare keys on every probe, and the arrays' own comparison
// calls memcmp there.
struct KeyEqual {
    bool operator()(const Key2& x, const Key2& y) const {
        return x[0] == y[0] && x[1] == y[1];
    }
    bool operator()(const Key3& x, const Key3& y) const {
        return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
    }
};
// Hash tables keyed by facets and segments.
template <typename V>
using Key3Map = HugePageHashMap<Key3, V, absl::Hash<Key3>, KeyEqual>;
using Key3Set = HugePageHashSet<Key3, absl::Hash<Key3>, KeyEqual>;
template <typename V>
using Key2Map = absl::flat_hash_map<Key2, V, absl::Hash<Key2>, KeyEqual>;

inline Key2 key2(index_t a, index_t b) {
    return a < b ? Key2{{a, b}} : Key2{{b, a}};
}
inline Key3 key3(std::array<index_t, 3> v) {
    std::sort(v.begin(), v.end());
    return v;
}
inline Key3 facet_key(const std::array<index_t, 4>& tet, local_index_t facet) {
    const auto& local = Tetrahedron::facet_vertices[facet];
    return key3({tet[local[0]], tet[local[1]], tet[local[2]]});
}

// Face: a convex polygon of the cell complex, shared by the one or two
// cells it bounds. Its triangulation is the one the tetrahedra have on it;
// it stays as long as the face keeps its cycle. There are millions of
// faces: members are ordered so that none needs padding.
struct Face {
    // Shape flags of a cycle position.
    static constexpr std::uint8_t kCorner = 1;
    static constexpr std::uint8_t kFanApex = 2;

    Cycle cycle;
    FacetTags tags;
    std::vector<std::array<index_t, 3>> triangles;
    // Shape, computed once all cuts are done: per cycle position, whether it
    // is a strict corner and whether it may be the apex of a fan.
    absl::InlinedVector<std::uint8_t, 16> shape;
    // When the cycle was last expanded: insertion and number of splits then.
    std::uint64_t expanded{~std::uint64_t{0}};
    std::array<int, 2> children{{-1, -1}};
    // The registered plane holding the face, -1 when unknown.
    int plane{-1};
    index_t apex{NO_ID};
    // The apex a cell of this insertion cones from and fans this face from.
    index_t reserved{NO_ID};
    // A vertex strictly inside the face (the inner vertex of a cell that a
    // cut put on it): the face is fanned from it.
    index_t inner{NO_ID};
    // Three corners spanning the face's plane, with the shape.
    std::array<index_t, 3> spanning{{NO_ID, NO_ID, NO_ID}};
    bool tags_changed{false};
    // Triangulation: current while `triangulated`; once the face is split
    // or its cycle grows, the stale triangles stay until the tetrahedra on
    // them are replaced.
    bool triangulated{false};
    bool shaped{false};

    bool is_corner(std::size_t position) const { return shape[position] & kCorner; }
    bool is_fan_apex(std::size_t position) const { return shape[position] & kFanApex; }
};

// ChunkedVector: a sequence that grows by fixed chunks, so that growing
// never moves the elements (no copy, no transient second buffer) and
// references stay valid until the element is removed. For the complex's
// records, which number in the millions.
template <typename T>
class ChunkedVector {
public:
    static constexpr std::size_t kChunkBits = 14;
    static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }
    const T& operator[](std::size_t i) const {
        return chunks_[i >> kChunkBits][i & (kChunk - 1)];
    }
    T& back() { return (*this)[size_ - 1]; }
    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if ((size_ & (kChunk - 1)) == 0) {
            chunks_.emplace_back();
            chunks_.back().reserve(kChunk);
        }
        ++size_;
        return chunks_.back().emplace_back(std::forward<Args>(args)...);
    }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    void push_back(const T& value) { emplace_back(value); }
    // resize_down drops the elements from `n` on, and the chunks they free.
    void resize_down(std::size_t n) {
        while (size_ > n) {
            auto& chunk = chunks_.back();
            const std::size_t drop = std::min(size_ - n, chunk.size());
            chunk.resize(chunk.size() - drop);
            size_ -= drop;
            if (chunk.empty())
                chunks_.pop_back();
        }
    }

    template <typename Chunk, typename Value>
    class Iterator {
    public:
        Iterator(Chunk* chunks, std::size_t i) : chunks_(chunks), i_(i) {}
        Value& operator*() const { return chunks_[i_ >> kChunkBits][i_ & (kChunk - 1)]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return i_ != other.i_; }

    private:
        Chunk* chunks_;
        std::size_t i_;
    };
    using Chunk = HugePageVector<T>;
    Iterator<Chunk, T> begin() { return {chunks_.data(), 0}; }
    Iterator<Chunk, T> end() { return {chunks_.data(), size_}; }
    Iterator<const Chunk, const T> begin() const { return {chunks_.data(), 0}; }
    Iterator<const Chunk, const T> end() const { return {chunks_.data(), size_}; }

private:
    std::vector<Chunk> chunks_;
    std::size_t size_{0};
};

// Cell: a convex polyhedron of the complex, the union of its tetrahedra.
// `root`: the cell, at the start of the current insertion, it was cut from.
struct Cell {
    std::vector<int> faces;
    int root{-1};
    bool alive{true};
    // A vertex strictly inside the cell, made when no vertex of the cell
    // could cone it: the cell is coned from it from then on, and a cut
    // hands it to the piece holding it, or to the section face.
    index_t inner{NO_ID};
};

struct PlaneSigns {
    // Intervals around the plane's coefficients.
    ApproxKernel::Plane_3 approx;
    absl::flat_hash_map<index_t, signed char> cache;
    // The vertices the plane was made through, if it was; its integer
    // coefficients are then computed from theirs.
    std::array<index_t, 3> through{{NO_ID, NO_ID, NO_ID}};
    // Integer coefficients: for a plane through vertices, once a predicate
    // needed them; for a triangle's plane or a wall, from the start.
    std::shared_ptr<const IntegerPlane> integer;
};

// Wall: a registered plane and the orientation that puts the triangle on
// its positive side.
struct Wall {
    int plane{-1};
    int orientation{1};
};

// CellComplex: the convex cells that the tetrahedra triangulate, kept from
// one insertion to the next. A later surface cuts these cells, not their
// tetrahedra: every cell edge then stays on two planes of the input (facets
// of the initial tetrahedra, triangles' planes, walls), so the vertices cuts
// make meet three input planes and the size of their exact coordinates does
// not grow from one surface to the next (inner vertices and tetrahedra
// made cells of their own aside); and the diagonals of a tetrahedralisation
// are never cut, which keeps cells and tetrahedra few.
// A tetrahedron with no cell stands for a cell of its own. Invariant after
// each insertion: a face that is not a single facet of the mesh lies
// between two cells of the complex.
struct CellComplex {
    ChunkedVector<Face> faces;
    ChunkedVector<Cell> cells;
    // The face of each tetrahedron facet made into a face, while it is one.
    Key3Map<int> face_of_key;
    // Planes, with the vertices known to lie on each and the surface edges
    // (lines) through them.
    HugePageVector<PlaneSigns> planes;
    HugePageHashMap<index_t, absl::InlinedVector<int, 4>> on_planes;
    std::vector<absl::InlinedVector<int, 3>> lines_of_plane;
    std::vector<absl::InlinedVector<int, 3>> planes_of_line;
    // Split points: the original segment whose line holds each.
    HugePageHashMap<index_t, Key2> root_of;
    absl::flat_hash_map<std::pair<int, int>, bool> parallel;
    // Insertions begun, which tells one insertion's segment splits from the
    // next one's.
    std::uint32_t nb_insertions{0};

    void clear() { *this = CellComplex{}; }
};

}  // namespace exact_kernel
}  // namespace detail
}  // namespace lithra
