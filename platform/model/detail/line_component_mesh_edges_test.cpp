#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/model/detail/line_component_mesh_edges.h"
#include "platform/model/detail/split_square_section_fixture.h"

namespace lithra {
namespace {

TEST(LineComponentMeshEdges, FindsTheLineEdgesJoiningTwoUniqueVertices) {
    Section section;
    SectionBuilder builder{section};
    const auto ids = detail::build_split_square_section(builder);
    const auto u = [&](const uuid& component, index_t vertex) {
        return section.unique_vertex({component, vertex});
    };
    using Result = absl::flat_hash_map<uuid, detail::LineEdges>;
    struct Case {
        std::array<index_t, 2> pair;
        Result expected;
    };
    const std::vector<Case> cases{
        // Border edges of the split right mesh: above the fault (4-5), under it
        // (6-0 runs along the middle line's edge 0).
        {{u(ids.right, 4), u(ids.right, 5)}, Result{{ids.fault, {0}}}},
        {{u(ids.right, 5), u(ids.right, 6)}, Result{{ids.fault, {0}}}},
        {{u(ids.right, 6), u(ids.right, 0)}, Result{{ids.middle, {0}}}},
        {{u(ids.middle, 2), u(ids.middle, 1)}, Result{{ids.middle, {1}}}},
        {{u(ids.left, 0), u(ids.left, 1)}, Result{{ids.borders[0], {0}}}},
        // Joined by no line edge: a diagonal, the two ends of the middle line.
        {{u(ids.left, 0), u(ids.left, 2)}, Result{}},
        {{u(ids.middle, 0), u(ids.middle, 2)}, Result{}},
        {{NO_ID, u(ids.left, 0)}, Result{}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(detail::line_component_mesh_edges(section, cases[i].pair),
                  cases[i].expected)
            << "case " << i;
    }
    EXPECT_THROW(
        detail::line_component_mesh_edges(section, {0, section.nb_unique_vertices()}),
        QuarzelException);
}

}  // namespace
}  // namespace lithra
