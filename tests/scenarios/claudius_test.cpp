#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "tests/scenarios/claudius.h"

namespace lithra {
namespace scenarios {
namespace {

// The data set in the repository: every value row, none of the orientation
// rows, the four horizons and the survey box as given.
TEST(Claudius, LoadsEveryValuePickAndTheBox) {
    const auto data = load_claudius();
    std::map<double, int> per_value;
    for (const auto& pick : data.points) {
        ++per_value[pick.value];
        EXPECT_TRUE(data.box.contains(pick.position));
    }
    const std::map<double, int> expected{{0, 5259}, {60, 5277}, {250, 5268}, {330, 5219}};
    EXPECT_EQ(per_value, expected);
    EXPECT_EQ(data.box.min().value(0), 548800);
    EXPECT_EQ(data.box.max().value(2), -8400);
}

TEST(Claudius, MissingFolderThrows) {
    const std::string previous = data_directory();
    setenv("LITHRA_DATA_DIR", "/nonexistent-folder", 1);
    EXPECT_THROW(load_claudius(), QuarzelException);
    setenv("LITHRA_DATA_DIR", previous.c_str(), 1);
}

}  // namespace
}  // namespace scenarios
}  // namespace lithra
