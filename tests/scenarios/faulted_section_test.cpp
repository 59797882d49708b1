#include <cmath>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "implicitation/core/implicit_implicitation_library.h"
#include "platform/mesh/triangulated_surface.h"
#include "tests/scenarios/faulted_section_impliciter.h"

namespace lithra {
namespace scenarios {
namespace {

// The scenario with faults A and B, and with the benchmark's fault C too;
// each is built once for all the tests.
class FaultedSectionScenario : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        static std::map<bool, std::pair<std::unique_ptr<FaultedSection>,
                                        std::unique_ptr<ImplicitCrossSection>>>
            built;
        auto& entry = built[GetParam()];
        if (entry.first == nullptr) {
            ImplicitImplicitationLibrary::initialize();
            entry.first = std::make_unique<FaultedSection>(10, 4, GetParam());
            auto prepared = prepare_faulted_section_impliciter(*entry.first);
            entry.second =
                std::make_unique<ImplicitCrossSection>(prepared.impliciter.build());
        }
        scenario = entry.first.get();
        result = entry.second.get();
    }

    static double value(const Surface<2>& surface, index_t vertex) {
        return surface.mesh()
            .vertex_attribute_manager()
            .find_attribute<double>(ImplicitCrossSection::implicit_attribute_name)
            ->value(vertex);
    }

    const FaultedSection* scenario = nullptr;
    const ImplicitCrossSection* result = nullptr;
};

TEST_P(FaultedSectionScenario, IsoLinesFollowTheHorizonsOnEachSideOfEachFault) {
    // Squared elevation errors of the iso-line crossings, per block and horizon.
    std::map<std::pair<Block, int>, std::pair<double, int>> errors;
    for (const auto& surface : result->surfaces()) {
        const auto& mesh = dynamic_cast<const TriangulatedSurface<2>&>(surface.mesh());
        for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
            for (local_index_t e = 0; e < 3; ++e) {
                const auto ends = mesh.polygon_edge_vertices({t, e});
                if (ends[0] > ends[1])
                    continue;  // each edge once per triangle pair
                const double f0 = value(surface, ends[0]), f1 = value(surface, ends[1]);
                for (int k = 0; k < scenario->nb_horizons; ++k) {
                    const double iso = scenario->isovalue(k);
                    if ((f0 - iso) * (f1 - iso) >= 0)
                        continue;
                    const double s = (iso - f0) / (f1 - f0);
                    const Point<2> crossing =
                        mesh.point(ends[0]) +
                        (mesh.point(ends[1]) - mesh.point(ends[0])) * s;
                    if (scenario->distance_to_faults(crossing) < 30)
                        continue;
                    const Block block = scenario->block(crossing);
                    const double error =
                        crossing.value(1) -
                        scenario->horizon_elevation(k, crossing.value(0), block);
                    auto& entry = errors[{block, k}];
                    entry.first += error * error;
                    entry.second += 1;
                }
            }
        }
    }
    // Horizons 2 and 3 cross the three blocks of A and B, 0 and 1 two of
    // them; all four cross the block left of C.
    EXPECT_EQ(errors.size(), scenario->with_fault_c ? 14u : 10u);
    const double quarter_cell = 0.25 * 10;
    for (const auto& [key, sums] : errors) {
        EXPECT_GT(sums.second, 10);
        EXPECT_LE(std::sqrt(sums.first / sums.second), quarter_cell)
            << "block " << int(key.first) << " horizon " << key.second;
    }
}

TEST_P(FaultedSectionScenario, ValuesJumpAcrossFaultsByTheirThrow) {
    // Vertices of two surfaces tied at one place lie on fault A or C; the two
    // copies of a right-surface vertex lie on the split fault B.
    int nb_on_a = 0, nb_on_b = 0, nb_on_c = 0;
    for (index_t u = 0; u < result->nb_unique_vertices(); ++u) {
        std::vector<std::pair<const Surface<2>*, index_t>> copies;
        for (const auto& entry : result->component_mesh_vertices(u)) {
            if (result->has_surface(entry.component_id)) {
                copies.emplace_back(&result->surface(entry.component_id), entry.vertex);
            }
        }
        if (copies.size() != 2)
            continue;
        const auto& point = copies[0].first->mesh().point(copies[0].second);
        if (point.value(1) < 50 || point.value(1) > 950)
            continue;
        // Order the copies by the block of a triangle next to each.
        std::array<Block, 2> blocks;
        for (int c = 0; c < 2; ++c) {
            const auto& mesh = copies[c].first->mesh();
            const auto around = mesh.polygon_around_vertex(copies[c].second);
            blocks[c] = scenario->block(mesh.polygon_barycenter(around->polygon_id));
        }
        if (blocks[0] > blocks[1]) {
            std::swap(copies[0], copies[1]);
            std::swap(blocks[0], blocks[1]);
        }
        const double jump = value(*copies[1].first, copies[1].second) -
                            value(*copies[0].first, copies[0].second);
        if (blocks[1] == Block::left_of_c) {
            ++nb_on_c;
            EXPECT_NEAR(jump, -FaultedSection::throw_c, 3) << point.string();
        } else if (blocks[0] == Block::left_of_a) {
            ++nb_on_a;
            EXPECT_NEAR(jump, FaultedSection::throw_a, 3) << point.string();
        } else if (blocks[1] == Block::right_of_b && point.value(1) > 550 &&
                   point.value(1) < 800) {
            // Between the tip and the top horizon, where data lie on both sides.
            ++nb_on_b;
            const double expected =
                FaultedSection::throw_b_at_top *
                (point.value(1) - FaultedSection::tip_elevation) /
                (FaultedSection::height - FaultedSection::tip_elevation);
            EXPECT_NEAR(jump, expected, 3) << point.string();
        }
    }
    EXPECT_GT(nb_on_a, 10);
    EXPECT_GT(nb_on_b, 3);
    if (scenario->with_fault_c)
        EXPECT_GT(nb_on_c, 10);
}

INSTANTIATE_TEST_SUITE_P(TwoOrThreeFaults, FaultedSectionScenario, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithFaultC" : "FaultsAAndB";
                         });

}  // namespace
}  // namespace scenarios
}  // namespace lithra
