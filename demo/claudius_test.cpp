#include "demo/claudius.h"

#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "implicitation/core/implicit_implicitation_library.h"
#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace demo {
namespace {

// The data set in the repository: every value row, the 25 orientation rows
// (normals of length 1 pointing down, in the box), the four horizons and the
// survey box as given.
TEST(Claudius, LoadsEveryValuePickAndTheBox) {
    const auto data = load_claudius();
    std::map<double, int> per_value;
    for (const auto& pick : data.picks) {
        ++per_value[pick.value];
        EXPECT_TRUE(data.box.contains(pick.position));
    }
    const std::map<double, int> expected{{0, 5259}, {60, 5277}, {250, 5268}, {330, 5219}};
    EXPECT_EQ(per_value, expected);
    EXPECT_EQ(data.values, (std::vector<double>{0, 60, 250, 330}));
    ASSERT_EQ(data.orientations.size(), 25u);
    for (const auto& row : data.orientations) {
        EXPECT_TRUE(data.box.contains(row.position));
        EXPECT_NEAR(row.normal.length(), 1, 1e-5);
        EXPECT_LT(row.normal.value(2), 0);
    }
    EXPECT_EQ(data.box.min().value(0), 548800);
    EXPECT_EQ(data.box.max().value(2), -8400);
}

TEST(Claudius, MissingFolderThrows) {
    const std::string previous = data_directory();
    setenv("LITHRA_DATA_DIR", "/nonexistent-folder", 1);
    EXPECT_THROW(load_claudius(), QuarzelException);
    setenv("LITHRA_DATA_DIR", previous.c_str(), 1);
}

// The split is a partition of the picks, the same for the same seed.
TEST(Claudius, SplitIsAFixedPartition) {
    const auto split = split_picks(1000, 0.1, 7);
    EXPECT_EQ(split[1].size(), 100u);
    EXPECT_EQ(split[0].size(), 900u);
    std::vector<bool> seen(1000, false);
    for (const auto& part : split) {
        for (const index_t p : part) {
            EXPECT_FALSE(seen[p]);
            seen[p] = true;
        }
    }
    EXPECT_EQ(split, split_picks(1000, 0.1, 7));
    EXPECT_NE(split, split_picks(1000, 0.1, 8));
}

// A model of a tenth of the real picks (so a coarse grid, sized by their
// spacing): the horizons come out in order, spaced as the file's values, and
// the field fits the picks it was given and predicts the nine tenths it never
// saw to within a quarter of the thinnest unit (60; about 3 and 4 today,
// the bound leaves room for other smoothing choices). A wrong order or sign
// of the horizons would be off by tens to hundreds.
TEST(Claudius, CoarseModelFitsAndPredictsThePicks) {
    ImplicitImplicitationLibrary::initialize();
    const auto data = load_claudius();
    const auto split = split_picks(data.picks.size(), 0.9, 1);
    const auto model = build_claudius_model(data, {26, 37, 19}, split[0]);
    ASSERT_EQ(model.isovalues.size(), 4u);
    for (std::size_t h = 1; h < 4; ++h) {
        EXPECT_NEAR(model.isovalues[h - 1] - model.isovalues[h],
                    data.values[h] - data.values[h - 1], 1e-9);
    }
    const double fit = rms_misfit(model, data, split[0]);
    const double prediction = rms_misfit(model, data, split[1]);
    EXPECT_LT(fit, 15.0);
    EXPECT_LT(prediction, 15.0);
    EXPECT_GT(fit, 0.0);
}

}  // namespace
}  // namespace demo
}  // namespace lithra
