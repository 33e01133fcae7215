// Small makers of the benchmarks' data sets: client numbers and record keys
// of the benchmark installation "BEN001", and the seconds since a moment.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace zor::bench {

// The client number of client i: five digits and the system id.
inline std::string clientNo(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "%05dBEN001", i % 100000);
    return b;
}

// A 22-character record key: a six-character prefix and sixteen digits.
inline std::string key(const char* prefix, int i) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%016d", prefix, i);
    return b;
}

inline double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace zor::bench
