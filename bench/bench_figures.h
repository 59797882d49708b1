// bench_figures.h: the figures every benchmark prints: wall-clock seconds
// and the process's peak resident memory.
//
//   const auto start = std::chrono::steady_clock::now();
//   ...
//   std::printf("%.3f s, peak %.0f MiB\n", bench::seconds_since(start),
//               bench::peak_mebibytes());
#pragma once

#include <chrono>
#include <fstream>
#include <string>

namespace lithra::bench {

// peak_mebibytes: the peak resident set (VmHWM) so far, -1 when unknown.
inline double peak_mebibytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    }
    return -1;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace lithra::bench
