#include "insertion/section/stratigraphic_section_inserter.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "insertion/implicit_insertion_library.h"
#include "insertion/section/detail/stratigraphic_test_sections.h"
#include "platform/basic/logger.h"
#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace {

using detail::point2;

// Counts the info lines "other curve part" written while it lives.
class CurvePartLog {
public:
    CurvePartLog() {
        previous_level_ = Logger::set_level(Logger::Level::info);
        previous_sink_ =
            Logger::set_sink([this](Logger::Level level, absl::string_view line) {
                if (level == Logger::Level::info && line == "other curve part")
                    ++count_;
            });
    }
    ~CurvePartLog() {
        Logger::set_sink(previous_sink_);
        Logger::set_level(previous_level_);
    }
    int count() const { return count_; }

private:
    int count_{0};
    Logger::Sink previous_sink_;
    Logger::Level previous_level_;
};

std::unique_ptr<EdgedCurve<2>> polyline(const std::vector<Point<2>>& points) {
    return create_polyline(points);
}

// has_line_vertex_near: some line of the section has a vertex within 1e-9
// of the point.
bool has_line_vertex_near(const Section& section, const Point<2>& point) {
    for (const Line<2>& line : section.lines()) {
        const auto& mesh = line.mesh();
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            if (std::abs(mesh.point(v).value(0) - point.value(0)) < 1e-9 &&
                std::abs(mesh.point(v).value(1) - point.value(1)) < 1e-9) {
                return true;
            }
        }
    }
    return false;
}

class FaultedSectionInsertion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImplicitInsertionLibrary::initialize(); }

    FaultedSectionInsertion() : faulted(detail::build_faulted_stratigraphic_section()) {}

    // Geometric point of a stratigraphic point of the left or right surface.
    static Point<2> geometric(const Point<2>& stratigraphic, bool right) {
        return point2(
            stratigraphic.value(0),
            stratigraphic.value(1) + 0.1 * stratigraphic.value(0) - (right ? 2.0 : 0.0));
    }

    const StratigraphicSection& model() const { return *faulted.model; }

    void expect_old_lines_mapped(
        const ModelMapping<GenericMapping<uuid, uuid>>& mapping) const {
        const auto& lines = mapping.mapping(Line<2>::component_type_static());
        for (const Line<2>& line : model().lines())
            EXPECT_TRUE(lines.has_mapping_input(line.id()));
    }

    detail::FaultedStratigraphicSection faulted;
};

TEST_F(FaultedSectionInsertion, InsertsACurveAcrossTheFaultFollowingItsImages) {
    StratigraphicSectionInserter inserter{model()};
    CurvePartLog log;
    // A layer-parallel curve across the whole box in stratigraphic space:
    // it meets the outer border and the fault's two images.
    const std::vector<Point<2>> stratigraphic{point2(-1, 4.3), point2(2.3, 4.1),
                                              point2(7.7, 4.6), point2(11, 4.4)};
    inserter.select_stratigraphic_curve_to_insert(*polyline(stratigraphic));
    EXPECT_EQ(log.count(), 2);

    const auto result = inserter.insert_and_build();
    const Section& section = std::get<0>(result);
    // The new line runs from the left border to the fault, and on from the
    // fault to the right border, thrown by 2: both surfaces are cut in two.
    EXPECT_EQ(section.nb_surfaces(), 4u);
    EXPECT_TRUE(has_line_vertex_near(section, geometric(stratigraphic[1], false)));
    EXPECT_TRUE(has_line_vertex_near(section, geometric(stratigraphic[2], true)));
    // The crossings: where the stratigraphic curve meets u = 0, 5 and 10.
    const auto v_at = [&](double u, index_t edge) {
        const auto& a = stratigraphic[edge];
        const auto& b = stratigraphic[edge + 1];
        return a.value(1) +
               (b.value(1) - a.value(1)) * (u - a.value(0)) / (b.value(0) - a.value(0));
    };
    EXPECT_TRUE(has_line_vertex_near(section, geometric(point2(0, v_at(0, 0)), false)));
    EXPECT_TRUE(has_line_vertex_near(section, geometric(point2(5, v_at(5, 1)), false)));
    EXPECT_TRUE(has_line_vertex_near(section, geometric(point2(5, v_at(5, 1)), true)));
    EXPECT_TRUE(has_line_vertex_near(section, geometric(point2(10, v_at(10, 2)), true)));
    expect_old_lines_mapped(std::get<1>(result));

    // The inserter is unchanged by building: the same input builds again.
    const auto again = inserter.insert_and_build();
    EXPECT_EQ(std::get<0>(again).nb_surfaces(), 4u);
}

TEST_F(FaultedSectionInsertion, AddsOneCurvePerPieceInASurface) {
    struct Case {
        const char* name;
        std::vector<Point<2>> curve;
        int nb_selections;
        int nb_parts;
    };
    const std::vector<Case> cases{
        {"outside every surface", {point2(-3, -3), point2(-2, -1)}, 1, 0},
        {"meeting no line image", {point2(1, 1), point2(2, 2), point2(3, 1)}, 1, 1},
        {"leaving across the outer border and coming back",
         {point2(1, 3), point2(-1, 5), point2(1, 7)},
         1,
         2},
        {"selected twice", {point2(1, 1), point2(2, 2), point2(3, 1)}, 2, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        StratigraphicSectionInserter inserter{model()};
        CurvePartLog log;
        const auto curve = polyline(test.curve);
        for (int i = 0; i < test.nb_selections; ++i)
            inserter.select_stratigraphic_curve_to_insert(*curve);
        EXPECT_EQ(log.count(), test.nb_parts);
    }
}

// On a section whose stratigraphic map is not affine, every vertex of an
// inserted piece must come back through a triangle that holds it; curves
// with vertices exactly on the fault's images, or running along them, must
// not leak across it.
TEST(StratigraphicSectionInserter, MapsPiecesBackThroughTheTrianglesHoldingThem) {
    ImplicitInsertionLibrary::initialize();
    const auto bent = detail::build_faulted_stratigraphic_section(0.02);
    const StratigraphicSection& model = *bent.model;
    const Surface<2>& left = model.surface(bent.left);
    const Surface<2>& right = model.surface(bent.right);
    struct Expected {
        const Surface<2>* surface;
        Point<2> point;
    };
    struct Case {
        const char* name;
        std::vector<Point<2>> curve;
        int nb_parts;
        std::vector<Expected> vertices;
    };
    const std::vector<Case> cases{
        {"across the fault, a vertex on both of its images",
         {point2(3, 3), point2(5, 3), point2(7, 3)},
         2,
         {{&left, point2(3, 3)},
          {&left, point2(5, 3)},
          {&right, point2(5, 3)},
          {&right, point2(7, 3)}}},
        {"drawn along the fault's image for a stretch",
         {point2(3, 3), point2(5, 3), point2(5, 5), point2(3, 5)},
         2,
         {{&left, point2(3, 3)},
          {&left, point2(5, 3)},
          {&left, point2(5, 5)},
          {&left, point2(3, 5)}}},
        {"vertices between mesh vertices, across the fault",
         {point2(1.3, 2.2), point2(2.7, 2.9), point2(4.1, 2.6), point2(6.35, 3.45),
          point2(8.2, 3.1)},
         2,
         {{&left, point2(1.3, 2.2)},
          {&left, point2(2.7, 2.9)},
          {&left, point2(4.1, 2.6)},
          {&right, point2(6.35, 3.45)},
          {&right, point2(8.2, 3.1)}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        StratigraphicSectionInserter inserter{model};
        CurvePartLog log;
        inserter.select_stratigraphic_curve_to_insert(*polyline(test.curve));
        EXPECT_EQ(log.count(), test.nb_parts);
        const Section section = std::get<0>(inserter.insert_and_build());
        for (const auto& vertex : test.vertices) {
            const auto expected =
                detail::geometric_through_mesh(model, *vertex.surface, vertex.point);
            ASSERT_TRUE(expected.has_value());
            EXPECT_TRUE(has_line_vertex_near(section, *expected))
                << vertex.point.value(0) << " " << vertex.point.value(1);
        }
    }
}

TEST_F(FaultedSectionInsertion, BuildsFromTheSectionLinesAloneWithoutSelection) {
    StratigraphicSectionInserter inserter{model()};
    const auto result = inserter.insert_and_build();
    EXPECT_EQ(std::get<0>(result).nb_surfaces(), model().nb_surfaces());
    EXPECT_EQ(std::get<0>(result).nb_lines(), model().nb_lines());
    expect_old_lines_mapped(std::get<1>(result));
}

TEST_F(FaultedSectionInsertion,
       RefusesCurvesThatAreNotOneChainAndKeepsEarlierSelections) {
    StratigraphicSectionInserter inserter{model()};
    const std::vector<Point<2>> kept{point2(1, 1), point2(2, 2), point2(3, 1)};
    inserter.select_stratigraphic_curve_to_insert(*polyline(kept));

    auto broken = EdgedCurve<2>::create();
    {
        auto builder = EdgedCurveBuilder<2>::create(*broken);
        builder->create_point(point2(1, 5));
        builder->create_point(point2(2, 5));
        builder->create_point(point2(3, 5));
        builder->create_point(point2(4, 5));
        builder->create_edge(0, 1);
        builder->create_edge(2, 3);
    }
    EXPECT_THROW(inserter.select_stratigraphic_curve_to_insert(*broken),
                 QuarzelException);
    EXPECT_THROW(inserter.select_stratigraphic_curve_to_insert(*EdgedCurve<2>::create()),
                 QuarzelException);

    const auto result = inserter.insert_and_build();
    const Section& section = std::get<0>(result);
    EXPECT_TRUE(has_line_vertex_near(section, geometric(kept[1], false)));
    EXPECT_FALSE(has_line_vertex_near(section, geometric(point2(2, 5), false)));
}

}  // namespace
}  // namespace lithra
