/*
 * Keeps the sink and level in one function-local state made on first use; the level is an atomic
 * read without locking on every message, while sink replacement and writing share a mutex, so
 * lines never interleave and a sink is not swapped mid-call.
 */
#include "platform/basic/logger.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace lithra {
namespace {

void default_sink(Logger::Level level, absl::string_view line) {
    std::cerr << "[" << level_name(level) << "] " << line << '\n';
}

struct LoggerState {
    std::mutex mutex;
    Logger::Sink sink{default_sink};
    std::atomic<Logger::Level> level{Logger::Level::info};
};

LoggerState& state() {
    static LoggerState logger_state;
    return logger_state;
}

}  // namespace

absl::string_view level_name(Logger::Level level) {
    switch (level) {
        case Logger::Level::debug:
            return "debug";
        case Logger::Level::info:
            return "info";
        case Logger::Level::warn:
            return "warn";
        case Logger::Level::error:
            return "error";
        case Logger::Level::off:
            break;
    }
    return "off";
}

Logger::Level Logger::set_level(Level level) { return state().level.exchange(level); }

Logger::Level Logger::level() { return state().level.load(); }

Logger::Sink Logger::set_sink(Sink sink) {
    auto& logger = state();
    std::lock_guard<std::mutex> guard(logger.mutex);
    Sink previous = std::move(logger.sink);
    // Calling an empty std::function throws, so an empty sink is replaced by the default one.
    logger.sink = sink ? std::move(sink) : Sink{default_sink};
    return previous;
}

bool Logger::is_enabled(Level level) {
    // Levels compare by number: at level warn (2), info (1) is dropped and error (3) passes.
    return level != Level::off && level >= state().level.load(std::memory_order_relaxed);
}

void Logger::write(Level level, absl::string_view line) {
    auto& logger = state();
    std::lock_guard<std::mutex> guard(logger.mutex);
    logger.sink(level, line);
}

}  // namespace lithra
