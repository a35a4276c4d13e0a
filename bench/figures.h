// Summaries of timed samples for the benchmarks' printed figures.
#pragma once

#include <chrono>
#include <vector>

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to);

struct Spread {
    double p10;
    double median;
    double p90;
};

// Nearest-rank percentiles of the samples; all zero when there are none.
Spread spreadOf(std::vector<double> samples);
