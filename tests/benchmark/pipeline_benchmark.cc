// Building the bar string and running the print-out into memory, for texts
// of 1 to 100,000 bytes. Fails on a clear regression from linear growth:
// the 100,000-byte text may cost at most 20 times the 10,000-byte text (10
// is linear, 100 quadratic).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "barcode/bar_string.h"
#include "printer/epson.h"
#include "printer/laserjet.h"
#include "printer/print_out.h"
#include "printer/printer_profile.h"
#include "tests/benchmark/median_reporter.h"

namespace lumvar {
namespace {

constexpr double kMostGrowth = 20;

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
    const BarCode code = BuildBarString(text);
    // The print-out as the channel hands it to the printer, in one write.
    printer = *PrintedBytes(kHpLaserJetProfile, code.barString, code.codeText, 3);
    benchmark::DoNotOptimize(printer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.counters["printer_bytes"] = static_cast<double>(printer.size());
}
BENCHMARK(BuildAndPrint)->Arg(1)->Arg(124)->Arg(10000)->Arg(100000)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace lumvar

int main(int argc, char** argv) {
  return lumvar::testing::RunAndCheckGrowth(argc, argv, "10000", "100000", lumvar::kMostGrowth, "text bytes");
}
