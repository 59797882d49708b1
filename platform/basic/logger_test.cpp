/*
 * Captures lines through a test sink to check level filtering and the joining of mixed arguments
 * into one line.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/basic/logger.h"

namespace lithra {
namespace {

TEST(Logger, WritesOneLinePerCallAboveTheLevel) {
    std::vector<std::pair<Logger::Level, std::string>> lines;
    auto previous_sink = Logger::set_sink(
        [&](Logger::Level level, absl::string_view line) { lines.emplace_back(level, line); });
    const auto previous_level = Logger::set_level(Logger::Level::info);

    Logger::debug("hidden ", 1);
    Logger::info("count ", 3, " of ", 4.5);
    Logger::warn("careful");
    Logger::set_level(Logger::Level::error);
    Logger::warn("filtered");
    Logger::error("bad");

    // Restoring the previous level and sink keeps other tests' output unchanged.
    Logger::set_level(previous_level);
    Logger::set_sink(previous_sink);
    // Debug is below info and warn below error, so three of the five calls reach the sink.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, Logger::Level::info);
    EXPECT_EQ(lines[0].second, "count 3 of 4.5");
    EXPECT_EQ(lines[1].second, "careful");
    EXPECT_EQ(lines[2].first, Logger::Level::error);
}

}  // namespace
}  // namespace lithra
