/*
 * Exercises Progress through a fixture that swaps in a recording callback and a recording logger
 * sink, then checks what tasks report: 0 at start, exactly one 1 at the end, only rising fractions
 * between, a bounded report count, nested names, log lines for slow tasks and a throwing callback
 * being dropped. Each fixture is built before its Progress objects, so they report into it before
 * it restores the previous callback, sink and level.
 */
#include "platform/basic/progress.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/basic/logger.h"

namespace lithra {
namespace {

// One callback call, with the task name copied because the string_view need not outlive the call.
struct Report {
    std::string task;
    double fraction;
};

// RecordedReports installs a callback that records every report, and a
// logger sink that records every line, for the time of one test.
class RecordedReports {
public:
    RecordedReports() {
        // set_callback returns the callback it replaces, and the destructor puts that one back so
        // no test leaks its recorder into the next.
        previous_callback_ = Progress::set_callback(
            [this](absl::string_view task, double fraction) {
                reports.push_back({std::string(task), fraction});
            });
        previous_level_ = Logger::set_level(Logger::Level::info);
        previous_sink_ = Logger::set_sink(
            [this](Logger::Level, absl::string_view line) { lines.emplace_back(line); });
    }
    // Both lambdas capture this, so they must be replaced before the vectors they fill are
    // destroyed.
    ~RecordedReports() {
        Progress::set_callback(std::move(previous_callback_));
        Logger::set_sink(std::move(previous_sink_));
        Logger::set_level(previous_level_);
    }

    std::vector<Report> reports;
    std::vector<std::string> lines;

private:
    Progress::Callback previous_callback_;
    Logger::Sink previous_sink_;
    Logger::Level previous_level_;
};

TEST(Progress, ReportsStartAndEndOnceAndOnlyMonotoneFractionsAtABoundedRate) {
    RecordedReports recorded;
    const auto start = Progress::Clock::now();
    {
        Progress progress{"many small steps"};
        // Consecutive fractions differ by 5e-7, so nearly every update must be dropped for reports
        // to stay 1 % apart.
        const int nb_steps = 2000000;
        for (int step = 1; step <= nb_steps; ++step) {
            progress.update(double(step) / nb_steps);
            // Halfway, at 0.5, a backward fraction and a NaN are sent, and the checks below fail
            // if either yields a report.
            if (step == nb_steps / 2) {
                progress.update(0.1);  // going back is ignored
                progress.update(std::nan(""));
            }
        }
    }
    const auto elapsed = Progress::Clock::now() - start;
    ASSERT_GE(recorded.reports.size(), 2u);
    EXPECT_EQ(recorded.reports.front().fraction, 0);
    EXPECT_EQ(recorded.reports.back().fraction, 1);
    int nb_ends = 0;
    for (std::size_t r = 0; r < recorded.reports.size(); ++r) {
        EXPECT_EQ(recorded.reports[r].task, "many small steps");
        nb_ends += recorded.reports[r].fraction == 1;
        // Reports in between are at least 1 % apart; the end may follow closer.
        if (r > 0 && r + 1 < recorded.reports.size()) {
            EXPECT_GE(recorded.reports[r].fraction, recorded.reports[r - 1].fraction + 0.01);
        } else if (r > 0) {
            EXPECT_GT(recorded.reports[r].fraction, recorded.reports[r - 1].fraction);
        }
    }
    EXPECT_EQ(nb_ends, 1);
    // Start, end, and at most one report per interval in between.
    EXPECT_LE(recorded.reports.size(), 3 + elapsed / Progress::callback_interval);
    // A task shorter than the log interval logs nothing.
    if (elapsed < Progress::log_interval) {
        EXPECT_TRUE(recorded.lines.empty());
    }
}

TEST(Progress, NestedTasksReportUnderTheirOwnNamesAndFinishEndsEarly) {
    RecordedReports recorded;
    {
        Progress outer{"outer"};
        {
            Progress inner{"inner"};
            inner.finish();
            inner.update(0.5);  // after the end: ignored
            // The start of outer, the start of inner and the 1 sent by finish, with nothing added
            // by the later update.
            EXPECT_EQ(recorded.reports.size(), 3u);
        }
        // The expected list has no 0.5 for outer, only its start and the end sent at destruction.
        outer.update(0.5);
    }
    const std::vector<std::pair<std::string, double>> expected{
        {"outer", 0}, {"inner", 0}, {"inner", 1}, {"outer", 1}};
    ASSERT_EQ(recorded.reports.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(recorded.reports[r].task, expected[r].first);
        EXPECT_EQ(recorded.reports[r].fraction, expected[r].second);
    }
}

TEST(Progress, SlowTaskLogsItsFractionAndDuration) {
    RecordedReports recorded;
    {
        Progress progress{"slow"};
        std::this_thread::sleep_for(Progress::log_interval + std::chrono::milliseconds(50));
        progress.update(0.42);
    }
    // One line for the update at 0.42, written as a whole percent, and one when the destructor
    // ends the task.
    ASSERT_EQ(recorded.lines.size(), 2u);
    EXPECT_EQ(recorded.lines[0], "slow: 42 %");
    // rfind from position 0 matches only a prefix, because the duration varies.
    EXPECT_EQ(recorded.lines[1].rfind("slow: done in ", 0), 0u);
}

TEST(Progress, ThrowingCallbackIsRemovedAndTheWorkGoesOn) {
    RecordedReports recorded;
    Progress::set_callback([](absl::string_view, double) -> void {
        throw std::runtime_error("bar closed");
    });
    {
        Progress progress{"task"};
        progress.update(1);
    }
    // An empty previous callback shows Progress dropped the throwing one.
    EXPECT_FALSE(Progress::set_callback({}));
    ASSERT_EQ(recorded.lines.size(), 1u);
    EXPECT_NE(recorded.lines[0].find("bar closed"), std::string::npos);
}

}  // namespace
}  // namespace lithra
