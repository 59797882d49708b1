// face_shapes.cpp: the shape of a cell face (its strict corners, where a
// fan may start) and its triangulation without new points.
#include "platform/background/detail/surface_insertion.h"

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {
namespace exact_kernel {
namespace {

// fan_apexes: the positions of a convex polygon (strict corners flagged,
// at least one) that a conforming fan may start from: a fan from v is
// conforming when every boundary segment collinear with v ends at v, so v
// is a corner whose two sides hold no middle vertex, or the only middle
// vertex of its side.
CornerFlags fan_apexes(const CornerFlags& corner) {
    const std::size_t n = corner.size();
    std::size_t first_corner = 0;
    while (!corner[first_corner])
        ++first_corner;
    // side[i]: the side starting at (a corner) or holding position i;
    // middles[s]: how many middle vertices side s holds.
    absl::InlinedVector<int, 8> side(n, -1);
    absl::InlinedVector<int, 8> middles;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (first_corner + k) % n;
        if (corner[i])
            middles.push_back(0);
        else
            ++middles.back();
        side[i] = static_cast<int>(middles.size() - 1);
    }
    const int nb_sides = static_cast<int>(middles.size());
    CornerFlags apex(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        apex[i] = corner[i] ? middles[side[i]] == 0 &&
                                  middles[(side[i] + nb_sides - 1) % nb_sides] == 0
                            : middles[side[i]] == 1;
    }
    return apex;
}

// triangulate_convex triangulates a convex polygon whose boundary may hold
// collinear runs, without new points and without flat triangles. `corner`
// flags the strict corners. Fan from a vertex whose runs hold no other
// vertex when there is one; else cut along a chord from a middle vertex to
// a vertex off its side: both parts keep an area, and the chord's ends
// become strict corners of both, so no geometry is needed.
void triangulate_convex(const Cycle& cycle, const CornerFlags& corner,
                        std::vector<std::array<index_t, 3>>& out) {
    const std::size_t n = cycle.size();
    if (n == 3) {
        out.push_back({{cycle[0], cycle[1], cycle[2]}});
        return;
    }
    const CornerFlags apex = fan_apexes(corner);
    for (std::size_t i = 0; i < n; ++i) {
        if (!apex[i])
            continue;
        for (std::size_t j = 1; j + 1 < n; ++j)
            out.push_back({{cycle[i], cycle[(i + j) % n], cycle[(i + j + 1) % n]}});
        return;
    }
    std::size_t m = 0;
    while (corner[m])
        ++m;
    // The run of m spans the positions from its starting corner to the
    // next corner; the chord goes to the first position past that corner.
    std::size_t c = (m + 1) % n;
    while (!corner[c])
        c = (c + 1) % n;
    c = (c + 1) % n;
    Cycle part;
    CornerFlags part_corner;
    for (const auto& [from, to] : {std::pair{m, c}, std::pair{c, m}}) {
        part.clear();
        part_corner.clear();
        for (std::size_t i = from;; i = (i + 1) % n) {
            part.push_back(cycle[i]);
            part_corner.push_back(i == from || i == to || corner[i]);
            if (i == to)
                break;
        }
        triangulate_convex(part, part_corner, out);
    }
}

}  // namespace

bool SurfaceInsertion::prepare_shape(Face& face, bool concurrent) {
    if (face.shaped)
        return true;
    expand(face);
    const Cycle& c = face.cycle;
    const auto n = c.size();
    // Sides: maximal runs of collinear boundary segments between strict
    // corners (fan_apexes then tells where a fan may start).
    // A triangle's vertices are all strict corners.
    CornerFlags corner(n, n == 3);
    bool undecided = false;
    for (std::size_t i = 0; i < n && n > 3; ++i) {
        const index_t before = c[(i + n - 1) % n], at = c[i], after = c[(i + 1) % n];
        auto root = root_of_.find(at);
        const bool known_collinear =
            (root != root_of_.end() && on_root(before, root->second) &&
             on_root(after, root->second)) ||
            on_two_planes(before, at, after, concurrent ? &undecided : nullptr);
        if (undecided)
            return false;
        corner[i] = !known_collinear && !collinear_vertices(before, at, after);
    }
    if (std::find(corner.begin(), corner.end(), true) == corner.end()) {
        throw QuarzelException(
            "[BackgroundSolidInserter::insert_surface] A face of a cut cell is flat.");
    }
    const CornerFlags fan_apex = fan_apexes(corner);
    face.shape.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        face.shape[i] = static_cast<std::uint8_t>((corner[i] ? Face::kCorner : 0) |
                                                  (fan_apex[i] ? Face::kFanApex : 0));
    }
    index_t nb_spanning = 0;
    for (std::size_t i = 0; i < n && nb_spanning < 3; ++i) {
        if (corner[i])
            face.spanning[nb_spanning++] = c[i];
    }
    face.shaped = true;
    return true;
}

void SurfaceInsertion::triangulate_face(Face& face, index_t wanted) {
    if (face.triangulated)
        return;
    prepare_shape(face);
    face.triangles.clear();
    face.apex = NO_ID;
    const Cycle& c = face.cycle;
    const auto n = c.size();
    if (face.inner != NO_ID) {
        for (std::size_t j = 0; j < n; ++j)
            face.triangles.push_back({{face.inner, c[j], c[(j + 1) % n]}});
        face.triangulated = true;
        return;
    }
    std::size_t apex = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (!face.is_fan_apex(i))
            continue;
        if (wanted != NO_ID ? c[i] == wanted : (apex == n || c[i] < c[apex]))
            apex = i;
    }
    if (apex == n) {
        // Every vertex sees a collinear run: no fan, chords instead.
        CornerFlags corner(n);
        for (std::size_t i = 0; i < n; ++i)
            corner[i] = face.is_corner(i);
        triangulate_convex(c, corner, face.triangles);
    } else {
        face.apex = c[apex];
        for (std::size_t j = 1; j + 1 < n; ++j) {
            face.triangles.push_back(
                {{face.apex, c[(apex + j) % n], c[(apex + j + 1) % n]}});
        }
    }
    face.triangulated = true;
}

}  // namespace exact_kernel
}  // namespace detail
}  // namespace lithra
