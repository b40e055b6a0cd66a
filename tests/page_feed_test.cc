#include "preview/layout/page_feed.h"

#include <gtest/gtest.h>

#include "preview/model/stream_interpreter.h"
#include "tests/memory_printer.h"
#include "tests/whole_stream.h"

namespace lumvar::preview {
namespace {

void ExpectSameDrawing(const PageDrawing& got, const PageDrawing& expected) {
  EXPECT_EQ(got.width, expected.width);
  EXPECT_EQ(got.height, expected.height);
  ASSERT_EQ(got.boxes.size(), expected.boxes.size());
  for (std::size_t i = 0; i < got.boxes.size(); ++i) {
    SCOPED_TRACE("box " + std::to_string(i));
    EXPECT_EQ(got.boxes[i].x0, expected.boxes[i].x0);
    EXPECT_EQ(got.boxes[i].y0, expected.boxes[i].y0);
    EXPECT_EQ(got.boxes[i].x1, expected.boxes[i].x1);
    EXPECT_EQ(got.boxes[i].y1, expected.boxes[i].y1);
    EXPECT_EQ(got.boxes[i].offset, expected.boxes[i].offset);
  }
  ASSERT_EQ(got.texts.size(), expected.texts.size());
  for (std::size_t i = 0; i < got.texts.size(); ++i) {
    SCOPED_TRACE("text " + std::to_string(i));
    EXPECT_EQ(got.texts[i].text, expected.texts[i].text);
    EXPECT_EQ(got.texts[i].x, expected.texts[i].x);
    EXPECT_EQ(got.texts[i].baseline, expected.texts[i].baseline);
    EXPECT_EQ(got.texts[i].offset, expected.texts[i].offset);
  }
}

// A visitor that keeps what it is handed.
PageVisitor Keeping(std::vector<PageDrawing>& pages) {
  return [&pages](const PageDrawing& page) -> Result<Done> {
    pages.push_back(page);
    return Done{};
  };
}

void ExpectSamePages(const std::vector<PageDrawing>& got, const std::vector<PageDrawing>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t page = 0; page < got.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    ExpectSameDrawing(got[page], expected[page]);
  }
}

std::vector<PageDrawing> Fed(const PageFeed& feed) {
  std::vector<PageDrawing> pages;
  EXPECT_TRUE(std::holds_alternative<Done>(feed([&pages](const PageDrawing& page) -> Result<Done> {
    pages.push_back(page);
    return Done{};
  })));
  return pages;
}

// Labels of both families with form feeds between them, and one at the end
// that begins a page with nothing on it.
std::string List(bool hp, int labels) {
  std::string stream;
  for (int i = 0; i < labels; ++i)
    stream += testing::ExpectedStream("ITEM-" + std::to_string(i), hp) + (i % 9 ? "" : "\f");
  return stream + "\f";
}

// The pages handed to a writer, kept from the survey or laid out again at
// each pass, and the pages that the survey hands to its visitor, are the
// pages of the whole stream, taken out of the printer as they are: a page
// that the last form feed began is not.
TEST(PageFeedTest, EveryPassHandsOutThePagesOfTheWholeStream) {
  for (const bool hp : {false, true}) {
    const PrinterFamily family = hp ? PrinterFamily::kHp : PrinterFamily::kEpson;
    for (const Paper paper : {Paper{}, Paper{&kLetterPaper}}) {
      SCOPED_TRACE(std::string(hp ? "HP on " : "Epson on ") + (paper.Endless() ? "endless" : "letter"));
      const std::string stream = List(hp, 40);
      const std::vector<PageDrawing> whole =
          LayOutPages(std::get<PrintedStream>(InterpretStream(stream, family, paper)), paper);
      std::vector<PageDrawing> visited;
      const PageVisitor visit = Keeping(visited);
      const StreamSurvey kept = std::get<StreamSurvey>(SurveyStream(stream, family, paper, &visit));
      ASSERT_TRUE(kept.pagesKept);
      ExpectSamePages(visited, whole);
      const StreamSurvey unkept = std::get<StreamSurvey>(SurveyStream(stream, family, paper, nullptr));
      EXPECT_FALSE(unkept.pagesKept);
      for (const StreamSurvey* survey : {&kept, &unkept}) {
        const PageFeed feed = FeedPages(*survey, stream, family, paper);
        for (int pass = 0; pass < 2; ++pass) ExpectSamePages(Fed(feed), whole);
      }
    }
  }
}

// A long stream's pages are not kept: each pass lays them out again. The
// survey still hands every page to its visitor, once.
TEST(PageFeedTest, ManyPagesAreNotKept) {
  const std::string stream = List(false, 2000);
  std::vector<PageDrawing> visited;
  const PageVisitor visit = Keeping(visited);
  const Result<StreamSurvey> surveyed = SurveyStream(stream, PrinterFamily::kEpson, Paper{}, &visit);
  ASSERT_TRUE(std::holds_alternative<StreamSurvey>(surveyed));
  EXPECT_FALSE(std::get<StreamSurvey>(surveyed).pagesKept);
  EXPECT_TRUE(std::get<StreamSurvey>(surveyed).pages.empty());
  EXPECT_TRUE(std::get<StreamSurvey>(surveyed).printsText);
  const std::vector<PageDrawing> whole =
      LayOutPages(std::get<PrintedStream>(InterpretStream(stream, PrinterFamily::kEpson, Paper{})), Paper{});
  ExpectSamePages(visited, whole);
}

// The visitor's failure ends the survey, at the page that failed.
TEST(PageFeedTest, VisitorFailureEndsTheSurvey) {
  int visits = 0;
  const PageVisitor refuse = [&visits](const PageDrawing&) -> Result<Done> {
    if (++visits == 2) return Failure{"no second page"};
    return Done{};
  };
  const Result<StreamSurvey> surveyed = SurveyStream(List(true, 40), PrinterFamily::kHp, Paper{}, &refuse);
  ASSERT_TRUE(std::holds_alternative<Failure>(surveyed));
  EXPECT_EQ(std::get<Failure>(surveyed).message, "no second page");
  EXPECT_EQ(visits, 2);
}

// A stream that the printer cannot print is told by the survey, before any
// page is drawn; the warnings are the interpreter's.
TEST(PageFeedTest, SurveyTellsFailuresAndWarnings) {
  std::vector<PageDrawing> visited;
  const PageVisitor visit = Keeping(visited);
  const Result<StreamSurvey> failed = SurveyStream("AB\x1bxC", PrinterFamily::kEpson, Paper{}, &visit);
  ASSERT_TRUE(std::holds_alternative<Failure>(failed));
  EXPECT_EQ(std::get<Failure>(failed).message, "unsupported Epson command ESC \"x\" (120) at offset 2");
  const StreamSurvey warned =
      std::get<StreamSurvey>(SurveyStream("\x1b&k2G\xdb", PrinterFamily::kHp, Paper{}, nullptr));
  EXPECT_EQ(warned.warnings, std::vector<std::string>{"skipped PCL command ESC &k2G at offset 0"});
  EXPECT_EQ(warned.warningCount, 1u);
  EXPECT_FALSE(warned.printsText) << "a block is no text";
}

}  // namespace
}  // namespace lumvar::preview
