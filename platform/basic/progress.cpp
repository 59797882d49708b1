/*
 * A Progress keeps its own timing and fractions, while one process-wide callback sits behind a
 * mutex; update throttles calls to it and to the logger, and finish, which acts only once, reports
 * 1 and closes the log. Every report goes through call_callback, which copies the callback under
 * the lock, calls it unlocked and drops one that throws.
 */
#include "platform/basic/progress.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

#include "platform/basic/logger.h"

namespace lithra {
namespace {

std::mutex& callback_mutex() {
    static std::mutex mutex;
    return mutex;
}

Progress::Callback& installed_callback() {
    static Progress::Callback callback;
    return callback;
}

// call_callback runs the installed callback outside the lock, so that a
// callback may itself report progress or replace the callback.
void call_callback(absl::string_view task, double fraction) {
    Progress::Callback callback;
    {
        std::lock_guard<std::mutex> lock(callback_mutex());
        callback = installed_callback();
    }
    if (!callback)
        return;
    try {
        callback(task, fraction);
    } catch (const std::exception& error) {
        Progress::set_callback({});
        Logger::error("[Progress::update] The progress callback failed and was removed: ",
                      error.what());
    } catch (...) {
        Progress::set_callback({});
        Logger::error("[Progress::update] The progress callback failed and was removed.");
    }
}

}  // namespace

Progress::Progress(std::string task)
    : task_(std::move(task)), start_(Clock::now()), last_callback_(start_),
      last_log_(start_) {
    call_callback(task_, 0);
}

Progress::~Progress() {
    finish();
}

void Progress::update(double fraction) {
    // Equal fractions are skipped as well, and after finish no update changes anything.
    if (finished_ || !(fraction > fraction_))
        return;  // NaN and going back are ignored
    fraction_ = std::min(fraction, 1.0);
    const auto now = Clock::now();
    // Both bounds must hold: after a report at 0.40, 0.405 waits even past 100 ms, and 0.41 waits
    // until 100 ms have passed.
    if (now - last_callback_ >= callback_interval &&
        fraction_ - reported_fraction_ >= 0.01) {
        report(fraction_, now);
    }
    if (now - last_log_ >= log_interval) {
        last_log_ = now;
        logged_ = true;
        // Flooring keeps 0.999 printed as 99 % until the task really finishes.
        Logger::info(task_, ": ", static_cast<int>(std::floor(fraction_ * 100)), " %");
    }
}

void Progress::finish() {
    if (finished_)
        return;
    finished_ = true;
    fraction_ = 1;
    const auto now = Clock::now();
    // The end is reported even when the last report was under 1 % or 100 ms ago.
    report(1, now);
    if (logged_) {
        Logger::info(task_, ": done in ",
                     std::chrono::duration<double>(now - start_).count(), " s");
    }
}

void Progress::report(double fraction, Clock::time_point now) {
    last_callback_ = now;
    reported_fraction_ = fraction;
    call_callback(task_, fraction);
}

Progress::Callback Progress::set_callback(Callback callback) {
    std::lock_guard<std::mutex> lock(callback_mutex());
    std::swap(installed_callback(), callback);
    return callback;
}

}  // namespace lithra
