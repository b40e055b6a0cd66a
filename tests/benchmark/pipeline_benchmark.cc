// Building the bar string and running the print-out into memory, for texts
// of 1 to 100,000 bytes. Fails when the cost does not grow linearly: the
// 100,000-byte text may cost at most 11 times the 10,000-byte text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "barcode/bar_string.h"
#include "printer/print_out.h"
#include "printer/printer_profile.h"

namespace lumvar {
namespace {

constexpr double kMostGrowth = 11;

// Every character of the table, and some that are not in it.
std::string LabelText(std::size_t size) {
  const std::string characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%a!";
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < size; ++i) text.push_back(characters[i % characters.size()]);
  return text;
}

void BuildAndPrint(benchmark::State& state) {
  const std::string text = LabelText(static_cast<std::size_t>(state.range(0)));
  std::string printer;
  for (auto _ : state) {
    printer.clear();
    PrinterChannel channel;
    channel.sink.open = [] { return 0; };
    channel.sink.write = [&printer](unsigned char byte) {
      printer.push_back(static_cast<char>(byte));
      return 0;
    };
    const BarCode code = BuildBarString(text);
    benchmark::DoNotOptimize(PrintBarCode(channel, kHpLaserJetProfile, code.barString, code.codeText, 3));
    benchmark::DoNotOptimize(printer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.counters["printer_bytes"] = static_cast<double>(printer.size());
}
BENCHMARK(BuildAndPrint)->Arg(1)->Arg(124)->Arg(10000)->Arg(100000)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median time of each text size as the runs are reported.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.aggregate_name == "median") medians[run.run_name.args] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;  // by argument
};

}  // namespace
}  // namespace lumvar

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  lumvar::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto small = reporter.medians.find("10000");
  const auto large = reporter.medians.find("100000");
  if (small == reporter.medians.end() || large == reporter.medians.end()) return 0;  // filtered out
  const double growth = large->second / small->second;
  std::printf("100,000 bytes cost %.2f times 10,000 bytes (at most %.0f)\n", growth, lumvar::kMostGrowth);
  return growth <= lumvar::kMostGrowth ? 0 : 1;
}
