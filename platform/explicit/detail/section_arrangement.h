// section_arrangement.h: the exact planar arrangement of curves clipped to
// a box and of the box outline, reduced to what a section needs: junction
// points, lines as chains of pieces between corners, and the regions on
// their two sides.
//
//   std::vector<const EdgedCurve<2>*> curves{&horizon, &fault};
//   detail::SectionArrangement arrangement =
//       detail::compute_section_arrangement(box, curves);
//   for (const auto& line : arrangement.lines) { ... line.left_face ... }
//
// Kept apart from the meshing so that each CGAL-heavy file stays small.
#pragma once

#include <vector>

#include "platform/geometry/bounding_box.h"
#include "platform/mesh/edged_curve.h"

namespace lithra {
namespace detail {

// Sources name what a piece comes from: 0 to 3 the box sides (bottom,
// right, top, left), nb_box_sides + i the curve i of the input.
inline constexpr index_t nb_box_sides = 4;

struct ArrangementLine {
    // vertices: indices into SectionArrangement::points, in order; a closed
    // line repeats its first vertex at the end. At least two entries.
    std::vector<index_t> vertices;
    // sources: every source of the line's pieces, sorted, without repeats.
    std::vector<index_t> sources;
    // left_face / right_face: the region on each side going along
    // `vertices`; NO_ID outside the box.
    index_t left_face{NO_ID};
    index_t right_face{NO_ID};
};

struct SectionArrangement {
    // points: the arrangement vertices rounded to doubles (input vertices
    // and box coordinates are kept exactly).
    std::vector<Point<2>> points;
    // corners: the vertices where lines end, increasing.
    std::vector<index_t> corners;
    std::vector<ArrangementLine> lines;
    // nb_faces: the regions inside the box, numbered from 0.
    index_t nb_faces{0};
};

// compute_section_arrangement: `box` must be non-degenerate and every
// coordinate of the curves finite (the caller checks). Pieces of zero length
// are ignored. A free end of a curve (a vertex reached by one of its edges)
// closer than `resolution` to a segment of another curve, of the box or of
// its own curve that it is not exactly on is moved exactly onto the nearest
// one: onto the crossing of its edge's line with it when that is within
// `resolution`, else onto its nearest point there.
SectionArrangement compute_section_arrangement(
    const BoundingBox<2>& box, const std::vector<const EdgedCurve<2>*>& curves,
    double resolution);

}  // namespace detail
}  // namespace lithra
