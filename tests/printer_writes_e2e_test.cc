// How the printer gets a label: in one write (or a few), never a byte at a
// time. strace counts the calls that reach the printer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/console_texts.h"
#include "tests/memory_printer.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::TempDir;

// A label must reach the printer in at most this many writes.
constexpr int kMostWritesForALabel = 4;

TEST(PrinterWritesEndToEndTest, ALabelGoesToAFileInAFewWrites) {
  if (const std::string missing = testing::WriteTracingMissing(); !missing.empty()) LUMVAR_SKIP(missing);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string text;
    bool hp;
  };
  const Case cases[] = {
      {"HP", {"HELLO", "/HP"}, "HELLO", true},
      {"Epson", {"HELLO"}, "HELLO", false},
      // 30,000 characters: over 430,000 bytes, once a write for each.
      {"long text", {std::string(30000, 'X')}, std::string(30000, 'X'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string printer = dir.File("printer.prn");
    const testing::TracedRun traced =
        testing::RunTracingWrites(testing::MakeRun(c.args, {{"LUMVAR_PRINTER", printer}}), printer);
    EXPECT_EQ(traced.outcome.status, 0);
    EXPECT_EQ(traced.outcome.output, BannerText());
    EXPECT_EQ(testing::ReadFile(printer), testing::ExpectedStream(c.text, c.hp));
    EXPECT_GE(traced.printerWrites, 1) << "strace saw no write to the printer";
    EXPECT_LE(traced.printerWrites, kMostWritesForALabel);
  }
}

// A list sends each label in one write too, through the same channel.
TEST(PrinterWritesEndToEndTest, AListSendsALabelAWrite) {
  if (const std::string missing = testing::WriteTracingMissing(); !missing.empty()) LUMVAR_SKIP(missing);
  TempDir dir;
  const std::string list = dir.File("labels.txt");
  std::ofstream(list, std::ios::binary) << "ONE\nTWO\nTHREE\n";
  const std::string printer = dir.File("printer.prn");
  const testing::TracedRun traced =
      testing::RunTracingWrites(testing::MakeRun({"--batch", list}, {{"LUMVAR_PRINTER", printer}}), printer);
  EXPECT_EQ(traced.outcome.status, 0);
  EXPECT_EQ(testing::ReadFile(printer), testing::ExpectedStream("ONE", false) + testing::ExpectedStream("TWO", false) +
                                            testing::ExpectedStream("THREE", false));
  EXPECT_GE(traced.printerWrites, 3);
  EXPECT_LE(traced.printerWrites, 3 * kMostWritesForALabel);
}

}  // namespace
}  // namespace lumvar
