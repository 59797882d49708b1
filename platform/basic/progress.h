// progress.h: reports how far a long operation has gone, to the logger at a
// bounded rate and to an optional callback a client draws a progress bar with.
//
//   Progress progress{"Solving the field"};
//   for (index_t i = 0; i < n; ++i) { ...; progress.update(double(i + 1) / n); }
//   // the destructor reports the end (fraction 1)
//
//   auto previous = Progress::set_callback(
//       [](absl::string_view task, double fraction) { draw_bar(task, fraction); });
//
// A task reports fractions in [0, 1]; fractions are clamped and never go
// back. The callback receives the start (0), then changes at most every
// callback_interval (0.1 s) and at least 1 % apart, then the end (1) once,
// from the thread that updates the task. The logger receives one info line
// ("<task>: 42 %") at most every log_interval (2 s) per task, nothing for a
// task shorter than that, and a closing line with the duration for a task
// that logged anything. Tasks may nest (a solve inside an impliciter's build):
// each reports under its own name. Updating costs one clock read, so a loop
// may update once per element of work. Thread-safe; a Progress itself is used
// by the thread that made it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <absl/strings/string_view.h>

namespace lithra {

class Progress {
public:
    using Callback = std::function<void(absl::string_view task, double fraction)>;
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration callback_interval = std::chrono::milliseconds(100);
    static constexpr Clock::duration log_interval = std::chrono::seconds(2);

    explicit Progress(std::string task);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // update sets the fraction done, from 0 to 1.
    void update(double fraction);
    // finish reports the end now rather than at destruction.
    void finish();

    // set_callback installs the callback of every later report and returns
    // the previous one; an empty callback removes it. A callback that throws
    // is removed and its error logged: progress never stops the work.
    static Callback set_callback(Callback callback);

private:
    void report(double fraction, Clock::time_point now);

    std::string task_;
    Clock::time_point start_;
    Clock::time_point last_callback_;
    Clock::time_point last_log_;
    double fraction_ = 0;
    double reported_fraction_ = 0;
    bool logged_ = false;
    bool finished_ = false;
};

}  // namespace lithra
