// Keeps the median time of each argument as Google Benchmark reports its
// runs, so that a benchmark can fail when its cost grows faster than its
// input.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace lumvar::testing {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.aggregate_name == "median") medians[run.run_name.args] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;  // by argument
};

// Runs the benchmarks; 0 when the larger input costs at most mostGrowth
// times the smaller one (or when a filter left either out).
inline int RunAndCheckGrowth(int argc, char** argv, const std::string& small, const std::string& large,
                             double mostGrowth, const char* what) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto smallTime = reporter.medians.find(small);
  const auto largeTime = reporter.medians.find(large);
  if (smallTime == reporter.medians.end() || largeTime == reporter.medians.end()) return 0;
  const double growth = largeTime->second / smallTime->second;
  std::printf("%s: %s cost %.2f times %s (at most %.0f)\n", what, large.c_str(), growth, small.c_str(), mostGrowth);
  return growth <= mostGrowth ? 0 : 1;
}

}  // namespace lumvar::testing
