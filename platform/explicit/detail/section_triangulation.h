// section_triangulation.h: one refined constrained Delaunay triangulation of
// a whole section, its triangles labelled with the region they lie in.
//
//   detail::TriangulationInput input{points, segments, 10.0};
//   detail::SectionTriangulation mesh = detail::triangulate_section(input);
//   mesh.chains[s];            // the vertices along segment s after refinement
//   mesh.triangle_faces[t];    // the region of triangle t
//
// One triangulation for all regions, so that a segment between two regions
// is split at the same points on both sides.
#pragma once

#include <array>
#include <vector>

#include "platform/geometry/point.h"

namespace lithra {
namespace detail {

struct TriangulationSegment {
    std::array<index_t, 2> vertices;
    // left_face / right_face: the region on each side going from vertices[0]
    // to vertices[1]; NO_ID outside the domain.
    index_t left_face{NO_ID};
    index_t right_face{NO_ID};
};

struct TriangulationInput {
    std::vector<Point<2>> points;
    // segments: constraints between distinct points, meeting only at their
    // ends; together they enclose a convex domain.
    std::vector<TriangulationSegment> segments;
    // max_edge_length: the size bound of the refinement.
    double max_edge_length{0};
    // resolution: the smallest distance between two points, or between a
    // point and a segment it is not on, that the refinement is asked to
    // resolve; anything closer cannot be meshed with doubles.
    double resolution{0};
};

struct SectionTriangulation {
    // points: the input points at their input indices, then the points the
    // refinement added.
    std::vector<Point<2>> points;
    // chains: per segment, its vertices from vertices[0] to vertices[1].
    std::vector<std::vector<index_t>> chains;
    // triangles: counter-clockwise vertex triples.
    std::vector<std::array<index_t, 3>> triangles;
    std::vector<index_t> triangle_faces;
    // adjacents[t][k]: the triangle across the edge of t opposite its
    // vertex k, NO_ID on the domain border; constrained[t][k]: whether that
    // edge lies on a segment.
    std::vector<std::array<index_t, 3>> adjacents;
    std::vector<std::array<bool, 3>> constrained;
};

// triangulate_section throws QuarzelException, naming `operation` in the
// message, when two input points are equal or closer than the resolution, a
// point lies closer than the resolution to a segment it does not end,
// segments cross or pass through a point (as rounding of exact junctions may
// cause), or when a triangle cannot be given one region.
SectionTriangulation triangulate_section(const TriangulationInput& input,
                                         const char* operation);

}  // namespace detail
}  // namespace lithra
