#include "preview/lumvar_jobs.h"

#include <gtest/gtest.h>

#include "tests/memory_printer.h"

namespace lumvar::preview {
namespace {

std::string Printed(const std::string& text, bool hp, float position) {
  testing::MemoryPrinter printer;
  PrinterChannel channel{testing::SinkFor(printer)};
  const BarCode code = BuildBarString(text);
  EXPECT_FALSE(
      PrintBarCode(channel, hp ? kHpLaserJetProfile : kIbmEpsonProfile, code.barString, code.codeText, position));
  return printer.bytes;
}

TEST(LumvarJobsTest, JobsAreFoundByTheShapeOfThePrintOut) {
  for (const bool hp : {false, true}) {
    SCOPED_TRACE(hp ? "HP" : "Epson");
    const PrinterFamily family = hp ? PrinterFamily::kHp : PrinterFamily::kEpson;
    const std::string first = Printed("A-1", hp, 1), second = Printed("HELLO WORLD", hp, 3),
                      third = Printed("", hp, 0.5f);
    const std::vector<LumvarJob> jobs = FindLumvarJobs(first + second + third, family);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].text, "A-1");
    EXPECT_EQ(jobs[0].blankCount, 1);
    EXPECT_EQ(jobs[0].barRowLines, 2);
    EXPECT_EQ(jobs[0].offset, hp ? 15u : 5u);
    EXPECT_EQ(first.substr(jobs[0].end - 5, 7), "*A-1*\r\n") << "its bytes end with its text line";
    EXPECT_EQ(jobs[1].end, first.size() + second.rfind("\r\n"));
    EXPECT_EQ(WhyJobDoesNotScan(jobs[0], family), "");
    EXPECT_EQ(jobs[1].text, "HELLO WORLD");
    EXPECT_EQ(jobs[1].blankCount, 3);
    EXPECT_GT(jobs[1].barRowLines, 2);
    EXPECT_EQ(jobs[1].offset, first.size() + (hp ? 15u : 5u));
    EXPECT_EQ(jobs[2].text, "");
    EXPECT_EQ(jobs[2].blankCount, 0);
    EXPECT_EQ(jobs[2].barRowLines, 2);
    const std::string why = WhyJobDoesNotScan(jobs[1], family);
    EXPECT_EQ(why, "its bar rows are split over " + std::to_string(jobs[1].barRowLines) +
                       " printer lines instead of 2: at /3 at most " + (hp ? "8" : "9") +
                       " characters fit on a line with the " + (hp ? "HP LaserJet" : "IBM/Epson") +
                       " profile, and this text has 11");
  }
}

TEST(LumvarJobsTest, OtherStreamsHoldNoJobs) {
  EXPECT_TRUE(FindLumvarJobs("", PrinterFamily::kEpson).empty());
  EXPECT_TRUE(FindLumvarJobs("\r\n\x12\r\n", PrinterFamily::kEpson).empty()) << "a run that stopped at /-3";
  EXPECT_TRUE(FindLumvarJobs("\x1b\x0f  \xdb\xdb", PrinterFamily::kEpson).empty()) << "no text line";
}

}  // namespace
}  // namespace lumvar::preview
