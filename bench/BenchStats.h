// Figures the benchmarks print: milliseconds of a steady-clock span and the
// median and 95th percentile of a sample.
#pragma once

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

/// Milliseconds of a span.
inline double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

/// Median and 95th percentile of a sample (sorted in place); 0, 0 for an empty one.
inline std::pair<double, double> Percentiles(std::vector<double>& v) {
    if (v.empty())
        return {0, 0};
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.95)};
}

} // namespace bench
