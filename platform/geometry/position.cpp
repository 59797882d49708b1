/*
 * Maps Position and Side codes to the names written in messages. Each switch lists only the codes
 * that have a name of their own, and default catches the rest.
 */
#include "platform/geometry/position.h"

namespace lithra {

absl::string_view position_name(Position position) {
    switch (position) {
        case Position::inside:
            return "inside";
        case Position::vertex0:
            return "vertex0";
        case Position::vertex1:
            return "vertex1";
        case Position::vertex2:
            return "vertex2";
        case Position::edge0:
            return "edge0";
        case Position::edge1:
            return "edge1";
        case Position::edge2:
            return "edge2";
        case Position::parallel:
            return "parallel";
        // Reached by outside and by every tetrahedron-only code (vertex3, edge01 to edge23, facet0
        // to facet3), so all of them print as "outside".
        default:
            return "outside";
    }
}

absl::string_view side_name(Side side) {
    switch (side) {
        case Side::positive:
            return "positive";
        case Side::negative:
            return "negative";
        default:
            return "zero";
    }
}

}  // namespace lithra
