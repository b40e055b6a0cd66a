/*
 * Prints labels into memory, joins the bytes into one stream and checks that FindPrintedLabels
 * finds each job again with its text, place, blank count and bar row lines. The finder gets
 * nothing but the bytes and the printer family, so the tests keep what they printed and compare it
 * with the jobs in printing order. Offsets count from the start of the whole stream, which is why
 * the sizes of earlier print-outs are added to them. A job found this way goes on to
 * WhyLabelDoesNotScan, which answers with an empty string when the bar rows came out unbroken and
 * with the reason when they did not.
 */
#include "preview/scan/label_finder.h"

#include <gtest/gtest.h>

#include "printer/line_fit.h"
#include "printer/print_out.h"
#include "tests/memory_printer.h"

namespace lumvar::preview {
namespace {

// The bytes of one plain label as its profile prints them; position is the n of /n, so 3 prints as
// /3 does.
std::string Printed(const std::string& text, bool hp, float position) {
  return testing::PrintToMemory(hp ? kHpLaserJetProfile : kIbmEpsonProfile, text, position);
}

TEST(LabelFinderTest, JobsAreFoundByTheShapeOfThePrintOut) {
  for (const bool hp : {false, true}) {
    SCOPED_TRACE(hp ? "HP" : "Epson");
    const PrinterFamily family = hp ? PrinterFamily::kHp : PrinterFamily::kEpson;
    // One text that fits on a line, one of 11 characters that does not, and an empty one at half a
    // position, which must come back with a blank count of 0.
    const std::string first = Printed("A-1", hp, 1), second = Printed("HELLO WORLD", hp, 3),
                      third = Printed("", hp, 0.5f);
    const std::vector<PrintedLabel> jobs = FindPrintedLabels(first + second + third, family);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].text, "A-1");
    EXPECT_EQ(jobs[0].blankCount, 1);
    EXPECT_EQ(jobs[0].barRowLines, 2);
    // A job begins at its profile's condensed sequence, not at the first byte printed: 15 bytes
    // come before it on the LaserJet and 5 on Epson.
    EXPECT_EQ(jobs[0].offset, hp ? 15u : 5u);
    // The end lies just past the closing asterisk, so five bytes back is the start of *A-1*, and
    // the CR LF behind it is outside the job.
    EXPECT_EQ(first.substr(jobs[0].end - 5, 7), "*A-1*\r\n") << "its bytes end with its text line";
    EXPECT_EQ(jobs[1].end, first.size() + second.rfind("\r\n"));
    EXPECT_EQ(WhyLabelDoesNotScan(jobs[0], family), "");
    EXPECT_EQ(jobs[1].text, "HELLO WORLD");
    EXPECT_EQ(jobs[1].blankCount, 3);
    EXPECT_GT(jobs[1].barRowLines, 2);
    EXPECT_EQ(jobs[1].offset, first.size() + (hp ? 15u : 5u));
    EXPECT_EQ(jobs[2].text, "");
    EXPECT_EQ(jobs[2].blankCount, 0);
    EXPECT_EQ(jobs[2].barRowLines, 2);
    const std::string why = WhyLabelDoesNotScan(jobs[1], family);
    EXPECT_EQ(why, "its bar rows are split over " + std::to_string(jobs[1].barRowLines) +
                       " printer lines instead of 2: at /3 at most " + (hp ? "8" : "9") +
                       " characters fit on a line with the " + (hp ? "HP LaserJet" : "IBM/Epson") +
                       " profile, and this text has 11");
  }
}

// Far to the right the line width breaks the text line too, in the reset
// sequence in front of the text or in the text itself: lumvar's own
// print-out, at every position count, single and in a list, is found
// whole, with its own text, wherever the wrap falls. Every length up to 20
// and longer ones up to 124 at steps: with every position count, the wrap
// falls on every byte of the text line.
TEST(LabelFinderTest, EveryPrintOutIsFoundWholeWhereverTheLineWidthBreaksIt) {
  // Asterisks and bytes that draw nothing among them.
  const std::string characters = "HELLO WORLD-0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZ $/+%*_";
  // The 56 characters are appended until at least 124 are there, which takes three rounds and
  // gives 168; every text below is a prefix of this string.
  std::string all;
  while (all.size() < 124) all += characters;
  // 21 short lengths and 12 longer ones make 33 labels in each stream, and 100 positions on two
  // printers make 6600 labels in all.
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 20; ++length) lengths.push_back(length);
  for (const std::size_t length : {25, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 124}) lengths.push_back(length);
  std::vector<std::string> wrong;
  for (const bool hp : {false, true}) {
    const PrinterFamily family = hp ? PrinterFamily::kHp : PrinterFamily::kEpson;
    const PrinterProfile& profile = *FactsOf(family).profile;
    for (int position = 0; position <= 99; ++position) {
      std::string stream;
      struct Expected {
        std::size_t offset, end;
        bool whole;  // the plain four lines: its rows take two
      };
      std::vector<Expected> expected;
      for (const std::size_t length : lengths) {
        const std::string text = all.substr(0, length);
        const std::string printed = Printed(text, hp, static_cast<float>(position));
        // The form feed must go in before the expected offsets are taken, because it moves the
        // label behind it by one byte.
        if (length % 3 == 2) stream += '\f';  // a list's sheet break
        // Taken while the stream still ends where this label will start; the 2 subtracted at the
        // end leaves out the closing CR LF.
        expected.push_back(
            {stream.size() + printed.find(profile.condensed), stream.size() + printed.size() - 2,
             FitOfPrintedRows(profile, BuildBarString(text), static_cast<float>(position), printed) == RowFit::kWhole});
        stream += printed;
      }
      const std::vector<PrintedLabel> jobs = FindPrintedLabels(stream, family);
      // Stops here on a wrong count, since the loop below uses one index for the jobs, the
      // expected values and the lengths.
      ASSERT_EQ(jobs.size(), expected.size()) << (hp ? "HP /" : "Epson /") << position;
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        const PrintedLabel& job = jobs[i];
        const Expected& e = expected[i];
        const std::size_t length = lengths[i];
        // Two row lines are right exactly when the rows fit whole; a broken label must show more
        // than two, and fewer than two is wrong in either case.
        if (job.text == all.substr(0, length) && job.offset == e.offset && job.end == e.end &&
            job.blankCount == position && (job.barRowLines == 2) == e.whole && job.barRowLines >= 2)
          continue;
        wrong.push_back(std::string(hp ? "HP /" : "Epson /") + std::to_string(position) + ", " +
                        std::to_string(length) + " characters: \"" + job.text + "\" at " + std::to_string(job.offset) +
                        " to " + std::to_string(job.end) + ", rows on " + std::to_string(job.barRowLines) + " lines");
      }
    }
  }
  // One mistake can repeat over thousands of labels, so the failure message is kept to ten of
  // them.
  if (wrong.size() > 10) wrong.resize(10);
  EXPECT_EQ(wrong, std::vector<std::string>{}) << "the first 10 of those found wrong";
}

TEST(LabelFinderTest, OtherStreamsHoldNoJobs) {
  EXPECT_TRUE(FindPrintedLabels("", PrinterFamily::kEpson).empty());
  EXPECT_TRUE(FindPrintedLabels("\r\n\x12\r\n", PrinterFamily::kEpson).empty()) << "a run that stopped at /-3";
  EXPECT_TRUE(FindPrintedLabels("\x1b\x0f  \xdb\xdb", PrinterFamily::kEpson).empty()) << "no text line";
}

// The bytes of a tall label, built from the bar string directly; the last argument asks for the
// tall form. The result is dereferenced unchecked, so call it only with values that print.
std::string PrintedTall(const std::string& text, bool hp, float position) {
  const BarCode code = BuildBarString(text);
  return *PrintedBytes(hp ? kHpLaserJetProfile : kIbmEpsonProfile, code.barString, code.codeText, position, true);
}

// Tall labels are found beside plain ones: by their own pitch on a
// LaserJet, by their rows on Epson, each with the rows it should take.
TEST(LabelFinderTest, TallJobsAreFoundWithTheirRows) {
  for (const bool hp : {false, true}) {
    SCOPED_TRACE(hp ? "HP" : "Epson");
    const PrinterFamily family = hp ? PrinterFamily::kHp : PrinterFamily::kEpson;
    // HELLO fits within the 8 or 9 characters of a line at /1, while the ten digits are too many
    // for both printers.
    const std::string plain = Printed("A", hp, 1), tall = PrintedTall("HELLO", hp, 1),
                      split = PrintedTall("1234567890", hp, 1);
    const std::vector<PrintedLabel> jobs = FindPrintedLabels(plain + tall + split, family);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_FALSE(jobs[0].tall);
    EXPECT_EQ(jobs[0].barRows, 2);
    EXPECT_TRUE(jobs[1].tall);
    EXPECT_EQ(jobs[1].text, "HELLO");
    EXPECT_EQ(jobs[1].offset, plain.size() + (hp ? 15u : 5u));
    EXPECT_EQ(jobs[1].barRows, hp ? 5 : 4);
    // An unbroken tall label takes one printer line for each of its rows: 5 on the LaserJet, 4 on
    // Epson.
    EXPECT_EQ(jobs[1].barRowLines, jobs[1].barRows);
    EXPECT_EQ(WhyLabelDoesNotScan(jobs[1], family), "");
    EXPECT_TRUE(jobs[2].tall);
    EXPECT_EQ(jobs[2].text, "1234567890");
    // barRows stays the number the label should take even when the rows are broken, so the message
    // can set the two numbers side by side.
    EXPECT_GT(jobs[2].barRowLines, jobs[2].barRows);
    EXPECT_EQ(WhyLabelDoesNotScan(jobs[2], family),
              "its bar rows are split over " + std::to_string(jobs[2].barRowLines) + " printer lines instead of " +
                  std::to_string(jobs[2].barRows) + ": at /1 at most " + (hp ? "8" : "9") +
                  " characters fit on a line with the " + (hp ? "HP LaserJet" : "IBM/Epson") +
                  " profile and --tall, and this text has 10");
  }
}

}  // namespace
}  // namespace lumvar::preview
