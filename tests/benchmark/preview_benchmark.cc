// The preview's interpreter and renderer on streams of 30 to 3,000 lumvar
// jobs: interpreting, laying out each A4 page as the stream prints it,
// painting it and writing it as PNG into memory. Fails on a clear regression from linear growth: the
// 3,000-job stream may cost at most 20 times the 300-job stream (10 is
// linear, 100 quadratic).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "barcode/bar_string.h"
#include "preview/layout/page_feed.h"
#include "preview/picture/png_writer.h"
#include "preview/picture/text_font.h"
#include "printer/print_out.h"
#include "printer/printer_profile.h"
#include "tests/benchmark/median_reporter.h"

namespace lumvar::preview {
namespace {

constexpr double kMostGrowth = 20;
constexpr int kDpi = 72;

std::string Stream(std::size_t jobs) {
  std::string stream;
  const char* const texts[] = {"HELLO", "LUMVAR-39", "A1B2", "$/+%"};
  for (std::size_t i = 0; i < jobs; ++i) {
    const BarCode code = BuildBarString(texts[i % 4]);
    stream += *PrintedBytes(i % 2 ? kHpLaserJetProfile : kIbmEpsonProfile, code.barString, code.codeText, 3);
  }
  return stream;
}

void PreviewStream(benchmark::State& state) {
  const std::string stream = Stream(static_cast<std::size_t>(state.range(0)));
  const Paper a4{&kA4Paper};
  Result<TextFont> loaded = LoadTextFont();
  const TextFont font = std::holds_alternative<TextFont>(loaded) ? std::move(std::get<TextFont>(loaded)) : TextFont{};
  std::size_t written = 0;
  for (auto _ : state) {
    written = 0;
    const ByteSink count = [&written](std::string_view bytes) -> Result<Done> {
      written += bytes.size();
      return Done{};
    };
    (void)VisitPages(stream, PrinterFamily::kHp, a4, [&](const PageDrawing& page) {
      PagesMeasured measured;
      measured.dpi = kDpi;
      MeasurePage(measured, page);
      return WritePng(
          measured, [&page](const PageVisitor& visit) { return visit(page); }, {kDpi, &font}, count);
    });
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.counters["png_bytes"] = static_cast<double>(written);
}
BENCHMARK(PreviewStream)
    ->Arg(30)
    ->Arg(300)
    ->Arg(3000)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumvar::preview

int main(int argc, char** argv) {
  return lumvar::testing::RunAndCheckGrowth(argc, argv, "300", "3000", lumvar::preview::kMostGrowth, "jobs");
}
