// section_explicit_modeler.h: SectionExplicitModeler builds a meshed Section
// from a box and curves drawn in it (horizon traces, faults).
//
//   SectionExplicitModeler modeler{box};
//   modeler.select_curve_to_insert(horizon);           // any number of curves
//   modeler.select_curve_to_insert(fault);
//   auto [section, mapping] = modeler.insert_and_build();
//   const auto& lines = mapping.mapping(Line<2>::component_type_static())
//                           .in2out(fault.id());      // the lines made from it
//
// The curves and the four sides of the box are intersected exactly: curves
// may cross, touch, overlap, end on one another or leave the box (they are
// clipped to the closed box). The model is then made of
//  - corners at curve ends inside the box and at junctions: where three or
//    more pieces meet, or where two pieces made from different curves join
//    (so the four box corners are corners: each box side is a curve of its
//    own);
//  - lines: the chains of pieces between two corners (a closed curve that
//    meets nothing is one line starting and ending at one corner);
//  - one surface per region of the box cut by the lines.
// A line with one surface on both sides (a fault ending inside a layer) is
// an internal line of that surface and its free end an internal corner; the
// surface mesh is split along it: each side has its own copy of the line's
// mesh vertices, also where it meets another line, except at a free end,
// around which the mesh stays whole.
// In general a surface mesh has one vertex per fan of triangles around a
// point that are joined across edges not on an internal line.
//
// Meshes: surfaces get good-quality counter-clockwise triangles (refined
// constrained Delaunay: no angle under about 20.6 degrees where the input
// allows it, no edge longer than the target edge length) conforming to
// their lines, with polygon adjacencies computed (none across an internal
// line); a line's mesh is the chain of its surface edges from one end
// corner to the other; a corner's mesh is one point. All meshes take their
// points from one triangulation, so the vertices at one place have exactly
// equal coordinates and share one unique vertex (copies on both sides of an
// internal line included).
//
// The topology (junctions, which side of a line a region lies) is decided
// exactly; points computed by intersection are then rounded to doubles for
// meshing. Below the resolution, 2^-36 of the largest coordinate magnitude
// of the box (about 3e-8 for a box reaching 2000), geometry cannot be
// meshed in doubles, so one rule applies first: a free curve end (a vertex
// reached by one edge of its curve) closer than the resolution to a curve
// or box side it is not on is moved exactly onto it, where its last edge's
// line crosses it (else to its nearest point there). A curve mapped from
// another mesh thus ends on the fault it was cut at rather than a rounding
// error before or past it. If rounding still makes two distinct junctions
// coincide or come closer than the resolution (also a junction and a line
// it is not on), or makes pieces cross, insert_and_build throws
// QuarzelException rather than build a wrong model.
#pragma once

#include <memory>

#include "platform/basic/uuid.h"
#include "platform/geometry/bounding_box.h"
#include "platform/mesh/edged_curve.h"
#include "platform/model/model_mapping.h"
#include "platform/model/section.h"

namespace lithra {

struct SectionExplicitModelerResult {
    Section section;
    // mapping, under Line<2>::component_type_static(): the uuid of each
    // selected curve (its id()) to the lines made from it, and
    // SectionExplicitModeler::box_outline_id() to the lines along the box.
    // A line along several overlapping curves is mapped from each of them; a
    // curve left with no line (entirely outside the box) has no entry.
    ModelMapping<GenericMapping<uuid, uuid>> mapping;
};

class SectionExplicitModeler {
public:
    // The box must be finite, with a positive extent along both axes;
    // throws QuarzelException otherwise.
    explicit SectionExplicitModeler(const BoundingBox<2>& box);
    ~SectionExplicitModeler();
    SectionExplicitModeler(const SectionExplicitModeler&) = delete;
    SectionExplicitModeler& operator=(const SectionExplicitModeler&) = delete;

    // select_curve_to_insert keeps a copy of the curve (any edge graph;
    // zero-length edges are ignored). Throws QuarzelException, keeping
    // nothing, when a vertex has a non-finite coordinate.
    void select_curve_to_insert(const EdgedCurve<2>& curve);

    // set_target_edge_length: the longest edge allowed in the surface
    // meshes, in model units (default: a thirtieth of the box diagonal).
    // Throws QuarzelException when it is not positive and finite, or would
    // ask for more than about ten million triangles.
    void set_target_edge_length(double length);
    double target_edge_length() const;

    // box_outline_id: the mapping key of the lines along the box sides.
    const uuid& box_outline_id() const;

    // insert_and_build builds a new section from the box and every curve
    // selected so far; the modeler is unchanged and may build again. Throws
    // QuarzelException when the rounding described above would corrupt the
    // model. Cost: O(n log n + k) for n curve edges with k intersections,
    // plus the meshing, linear in the number of triangles.
    SectionExplicitModelerResult insert_and_build() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
