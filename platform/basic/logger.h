// logger.h: one line per call, at level debug, info, warn or error.
//
//   Logger::warn("No existing function named ", name, " was found.");
//   auto previous = Logger::set_sink([&](Logger::Level, absl::string_view line) { ... });
//
// Messages below the current level are neither formatted nor written. The
// default sink writes "[level] message" to standard error. All functions are
// thread-safe; the sink is called under the logger's mutex, one line at a time.
#pragma once

#include <functional>

#include <absl/strings/str_cat.h>
#include <absl/strings/string_view.h>

namespace lithra {

class Logger {
public:
    enum class Level { debug = 0, info = 1, warn = 2, error = 3, off = 4 };
    using Sink = std::function<void(Level, absl::string_view)>;

    Logger() = delete;

    template <typename... Args>
    static void debug(const Args&... args) {
        log(Level::debug, args...);
    }
    template <typename... Args>
    static void info(const Args&... args) {
        log(Level::info, args...);
    }
    template <typename... Args>
    static void warn(const Args&... args) {
        log(Level::warn, args...);
    }
    template <typename... Args>
    static void error(const Args&... args) {
        log(Level::error, args...);
    }

    // set_level sets the lowest level written and returns the previous one.
    static Level set_level(Level level);
    static Level level();
    // set_sink replaces where lines go and returns the previous sink; an empty
    // sink restores the default one.
    static Sink set_sink(Sink sink);

private:
    template <typename... Args>
    static void log(Level level, const Args&... args) {
        if (is_enabled(level)) {
            write(level, absl::StrCat(args...));
        }
    }
    static bool is_enabled(Level level);
    static void write(Level level, absl::string_view line);
};

absl::string_view level_name(Logger::Level level);

}  // namespace lithra
