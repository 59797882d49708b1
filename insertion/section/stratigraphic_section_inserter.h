// stratigraphic_section_inserter.h: inserts curves drawn in the stratigraphic
// space of a StratigraphicSection into that section and rebuilds it as a new
// explicit Section.
//
//   ImplicitInsertionLibrary::initialize();
//   StratigraphicSectionInserter inserter{stratigraphic_section};
//   inserter.select_stratigraphic_curve_to_insert(curve);   // stratigraphic coordinates
//   auto [section, mapping] = inserter.insert_and_build();
//   const auto& lines =
//   mapping.mapping(Line<2>::component_type_static()).in2out(old_line);
//
// Each selected curve is cut where it meets the images of the section's
// lines in stratigraphic space; every piece lying in a surface is traced
// through that surface's triangles and mapped back into geometric
// coordinates vertex by vertex (StratigraphicSection::geometric_coordinates
// in the triangle holding the vertex). The geometric curve of a piece has
// one vertex per point of the piece: its ends at crossings, and the curve's
// vertices in between; the crossings of triangle edges are not added, so a
// curve edge crossing several triangles becomes one straight edge in
// geometric space. insert_and_build hands all the section's lines plus the
// mapped pieces to the explicit section modeler.
//
// The curve to insert must be a single chain: at least one edge, edge i
// running from its vertex 0 to its vertex 1, which is vertex 0 of edge i + 1.
// Pieces are located with the exact predicates of platform/geometry on the
// stratigraphic triangles, which are expected counter-clockwise.
//
// The inserter borrows the section, which must outlive it and stay
// unchanged; it never modifies it. Info lines "other curve part" are logged
// once per converted piece. Not copyable nor movable; one thread at a time.
#pragma once

#include <memory>
#include <tuple>

#include "platform/geosciences/stratigraphic_section.h"
#include "platform/model/model_mapping.h"
#include "platform/model/section.h"

namespace lithra {

class StratigraphicSectionInserter {
public:
    // Reads the images of every line of every surface once (see
    // StratigraphicSection::stratigraphic_line, whose failures propagate).
    explicit StratigraphicSectionInserter(const StratigraphicSection& section);
    ~StratigraphicSectionInserter();
    StratigraphicSectionInserter(const StratigraphicSectionInserter&) = delete;
    StratigraphicSectionInserter& operator=(const StratigraphicSectionInserter&) = delete;

    // select_stratigraphic_curve_to_insert keeps one geometric curve per
    // piece of `curve` (in stratigraphic coordinates) that lies in a
    // surface; a curve lying outside every surface adds nothing. May be
    // called any number of times; selecting a curve twice adds its pieces
    // twice. A stretch of the curve running along the image of a line is
    // that line: it adds nothing, and the curve is cut at its ends. Throws
    // QuarzelException when the curve is not a single chain, and propagates the failures of the cutting and tracing (a piece that
    // cannot be ended on a known crossing, a surface mesh that is not
    // triangulated: std::bad_cast) and of the section's queries; the curves
    // kept by earlier selections stay and nothing of the failing selection
    // is kept.
    void select_stratigraphic_curve_to_insert(const EdgedCurve<2>& curve);

    // insert_and_build returns the section rebuilt by the explicit section
    // modeler, over the section's bounding box, from the section's lines (in
    // the order of lines()) and then every curve kept so far (in selection
    // order), with the modeler's mapping from the given section's line uuids
    // to the new lines. The inserter is unchanged: a second call rebuilds
    // from the same input. The modeler's failures propagate.
    std::tuple<Section, ModelMapping<GenericMapping<uuid, uuid>>> insert_and_build()
        const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
