#include "preview/filter_job.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "preview/model/stream_interpreter.h"
#include "preview/scan/label_finder.h"
#include "tests/memory_printer.h"
#include "tests/test_common.h"
#include "tests/whole_stream.h"

namespace lumvar::preview {
namespace {

std::string List(bool hp, int labels) {
  std::string stream;
  for (int i = 1; i <= labels; ++i) stream += testing::ExpectedStream("LABEL" + std::to_string(i), hp);
  return stream;
}

// Only lumvar's own labels are lumvar's: other printer streams, even those
// that begin with the same reset sequence, are not.
TEST(FilterJobTest, OnlyLumvarsStreamsAreTyped) {
  const std::string epson = testing::ExpectedStream("HELLO", false), hp = testing::ExpectedStream("HELLO", true);
  const std::pair<std::string, std::optional<PrinterFamily>> cases[] = {
      {epson, PrinterFamily::kEpson},
      {hp, PrinterFamily::kHp},
      {List(false, 3), PrinterFamily::kEpson},
      {"\x1b"
       "E" +
           hp,
       PrinterFamily::kHp},  // a list for a LaserJet
      {"\x1b"
       "E" +
           epson,
       std::nullopt},
      {"\x1b"
       "Ehello\r\n\f",
       std::nullopt},
      {"\x1b@hello\r\n\f", std::nullopt},
      {"\r\n\x12\r\n", std::nullopt},  // the reset line that a refused count leaves
      {epson.substr(0, 6), std::nullopt},
      {"\x12hello\r\n", std::nullopt},
      {"%PDF-1.5\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [stream, family] : cases) {
    SCOPED_TRACE(::testing::PrintToString(stream.substr(0, 24)));
    EXPECT_EQ(LumvarStreamFamily(stream), family);
  }
}

// CUPS types a stream by the mime file's rules: they hold exactly the
// bytes that the filter takes for a label's start, one rule for each family.
TEST(FilterJobTest, MimeRulesMatchTheLabelStarts) {
  const std::string types = testing::ReadFile(LUMVAR_SOURCE_DIR "/preview/cups/lumvar.types");
  ASSERT_NE(types, "");
  std::size_t rules = 0;
  for (const FamilyFacts& facts : kPrinterFamilies) {
    SCOPED_TRACE(facts.name);
    for (const std::string& start : LumvarStreamStarts(facts.family)) {
      std::string hex;
      for (const char c : start) {
        char digits[3];
        (void)std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
        hex += digits;
      }
      EXPECT_NE(types.find("string(0,<" + hex + ">)"), std::string::npos) << hex;
      ++rules;
    }
  }
  std::size_t written = 0;
  for (std::size_t at = types.find("string(0,"); at != std::string::npos; at = types.find("string(0,", at + 1))
    ++written;
  EXPECT_EQ(written, rules) << "no rule for anything else";
  EXPECT_NE(types.find("application/vnd.lumvar\tpriority(150)"), std::string::npos)
      << "ranked above application/vnd.cups-raw, whose priority is the default, 100";
}

TEST(FilterJobTest, JobOptionsAreReadAsCupsWritesThem) {
  using Options = std::vector<std::pair<std::string, std::string>>;
  const std::pair<std::string, Options> cases[] = {
      {"", {}},
      {"media=A4", {{"media", "A4"}}},
      {"  media=A4   PageSize=Letter ", {{"media", "A4"}, {"PageSize", "Letter"}}},
      {"job-name='two words' other=\"x y\"", {{"job-name", "two words"}, {"other", "x y"}}},
      {"a=b\\ c d=it\\'s", {{"a", "b c"}, {"d", "it's"}}},
      {"landscape media=na_letter_8.5x11in", {{"landscape", "true"}, {"media", "na_letter_8.5x11in"}}},
      {"empty= next=1", {{"empty", ""}, {"next", "1"}}},
  };
  for (const auto& [text, options] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ReadJobOptions(text), options);
  }
}

TEST(FilterJobTest, SheetIsTheJobsMedia) {
  struct Case {
    std::string options;
    double width, height;
    std::string_view name;  // a known format's
    bool warned;
  };
  const double a4Width = kA4Paper.width, a4Height = kA4Paper.height;
  const Case cases[] = {
      {"", 8.5, 11, "letter", false},
      {"media=A4", a4Width, a4Height, "a4", false},
      {"media=iso_a4_210x297mm", a4Width, a4Height, "a4", false},
      {"media=na_letter_8.5x11in", 8.5, 11, "letter", false},
      {"PageSize=A4", a4Width, a4Height, "a4", false},
      {"PageSize=Letter media=a4", a4Width, a4Height, "a4", false},
      {"media=plain,A4,tray-1", a4Width, a4Height, "a4", false},
      {"media=na_legal_8.5x14in", 8.5, 14, "", false},
      {"media=iso_a5_148x210mm", 148 / 25.4, 210 / 25.4, "", false},
      {"media=na_index-4x6_4x6in", 4, 6, "", false},
      {"media=Legal", 8.5, 11, "letter", true},
      {"media=tiny_1x1in", 8.5, 11, "letter", true},
      {"media=huge_300x300in", 8.5, 11, "letter", true},
      {"media=odd_ax4in", 8.5, 11, "letter", true},
      {"media=A4 PageSize=Legal", a4Width, a4Height, "a4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const JobSheet sheet = ChooseJobSheet(ReadJobOptions(c.options));
    EXPECT_NEAR(sheet.format.width, c.width, 1e-9);
    EXPECT_NEAR(sheet.format.height, c.height, 1e-9);
    EXPECT_EQ(sheet.format.name, c.name);
    EXPECT_EQ(!sheet.warning.empty(), c.warned) << sheet.warning;
  }
}

// The pages on which a label's bytes print: its first and its last.
std::vector<std::pair<std::size_t, std::size_t>> PagesOfLabels(const std::string& stream, PrinterFamily family,
                                                               const Paper& paper) {
  const PrintedStream printed = std::get<PrintedStream>(InterpretStream(stream, family, paper));
  std::vector<std::pair<std::size_t, std::size_t>> pages;
  for (const PrintedLabel& job : FindPrintedLabels(stream, family)) {
    std::pair<std::size_t, std::size_t> span{SIZE_MAX, 0};
    for (std::size_t page = 0; page < printed.pages.size(); ++page)
      for (const PrintedCell& cell : printed.pages[page].cells)
        if (cell.offset >= job.offset && cell.offset < job.end) span = {std::min(span.first, page), page};
    pages.push_back(span);
  }
  return pages;
}

// Epson paper is endless: on sheets some labels of a long list would be cut
// at a sheet's end. Each goes whole to the next sheet instead, and the
// labels keep their order.
TEST(FilterJobTest, LabelsStayOnOneSheet) {
  for (const bool hp : {false, true}) {
    const PrinterFamily family = hp ? PrinterFamily::kHp : PrinterFamily::kEpson;
    const PaperFormat halfLetter{{}, 5.5, 8.5, 0.25};
    for (const PaperFormat* sheet : {&kLetterPaper, &kA4Paper, &halfLetter}) {
      SCOPED_TRACE(::testing::Message() << (hp ? "HP" : "Epson") << " on " << sheet->width << " x " << sheet->height);
      const Paper paper{sheet};
      const std::string stream = List(hp, 30);
      const Result<std::string> kept = KeepLabelsOnSheets(stream, family, paper);
      ASSERT_TRUE(std::holds_alternative<std::string>(kept));
      const std::string& bytes = std::get<std::string>(kept);
      const auto pages = PagesOfLabels(bytes, family, paper);
      ASSERT_EQ(pages.size(), 30u);
      std::size_t last = 0;
      for (std::size_t label = 0; label < pages.size(); ++label) {
        EXPECT_EQ(pages[label].first, pages[label].second) << "label " << label + 1;
        EXPECT_GE(pages[label].first, last);
        last = pages[label].first;
      }
      EXPECT_GT(last, 0u) << "the list fills more than one sheet";
      // Only form feeds were added, and only where needed.
      std::string withoutBreaks = bytes;
      std::erase(withoutBreaks, '\f');
      EXPECT_EQ(withoutBreaks, stream);
      EXPECT_LE(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\f')), last);
    }
  }
  // What the breaks are for: on letter the plain list cuts an Epson label.
  const auto cut = PagesOfLabels(List(false, 30), PrinterFamily::kEpson, Paper{&kLetterPaper});
  EXPECT_TRUE(std::any_of(cut.begin(), cut.end(), [](const auto& span) { return span.first != span.second; }));
}

// A label taller than the sheet cannot be kept whole: it is printed as it
// falls, and the work ends.
TEST(FilterJobTest, LabelTallerThanTheSheetIsLeftAsItIs) {
  const PaperFormat strip{{}, 8.5, 2, 0.25};
  const std::string stream = List(true, 3);
  const Result<std::string> kept = KeepLabelsOnSheets(stream, PrinterFamily::kHp, Paper{&strip});
  ASSERT_TRUE(std::holds_alternative<std::string>(kept));
  EXPECT_LE(std::count(std::get<std::string>(kept).begin(), std::get<std::string>(kept).end(), '\f'), 3);
}

TEST(FilterJobTest, StreamThatCannotBePrintedFails) {
  std::string stream = testing::ExpectedStream("HELLO", false);
  stream.insert(LabelStart(PrinterFamily::kEpson).size(), "\x1b\x7f");
  const Result<std::string> kept = KeepLabelsOnSheets(stream, PrinterFamily::kEpson, Paper{&kLetterPaper});
  ASSERT_TRUE(std::holds_alternative<Failure>(kept));
  EXPECT_NE(std::get<Failure>(kept).message.find("unsupported Epson command"), std::string::npos);
}

}  // namespace
}  // namespace lumvar::preview
