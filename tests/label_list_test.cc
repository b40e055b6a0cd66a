#include "app/label_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "printer/print_out.h"

namespace lumvar {
namespace {

ListCommandLine Read(std::vector<const char*> args) {
  args.insert(args.begin(), "lumvar");
  return ReadListCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(LabelListTest, CommandLine) {
  EXPECT_FALSE(IsListRequest(""));
  EXPECT_TRUE(IsListRequest("--batch"));
  EXPECT_FALSE(IsListRequest("\"--batch\""));
  EXPECT_FALSE(IsListRequest("--BATCH"));

  struct Case {
    std::vector<const char*> args;
    bool hp;
    float positionCount;
  };
  const Case good[] = {
      {{"--batch", "list.txt"}, false, 0},
      {{"--batch", "-", "/HP"}, true, 0},
      {{"--batch", "list.txt", "/hp", "/3"}, true, 3},
      {{"--batch", "list.txt", "/HP/5"}, true, 5},
      {{"--batch", "list.txt", "/0", "/7"}, false, 7},
  };
  for (const Case& c : good) {
    const ListCommandLine read = Read(c.args);
    ASSERT_TRUE(std::holds_alternative<ListRequest>(read)) << c.args.back();
    const ListRequest& request = std::get<ListRequest>(read);
    EXPECT_EQ(request.path, c.args[1]);
    EXPECT_EQ(request.options.hp, c.hp);
    EXPECT_EQ(request.options.positionCount, c.positionCount);
    EXPECT_EQ(request.options.text, "");
  }
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--batch"}, {"--batch", "list.txt", "HP"}, {"--batch", "list.txt", "/HP", "extra"}})
    EXPECT_TRUE(std::holds_alternative<ListUsageError>(Read(args))) << args.back();
  const ListCommandLine mismatch = Read({"--batch", "list.txt", "/%"});
  ASSERT_TRUE(std::holds_alternative<RunError>(mismatch));
  EXPECT_EQ(std::get<RunError>(mismatch).number, kTypeMismatch);
}

std::vector<std::string> LinesOf(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  ListReader reader;
  reader.input = file;
  std::vector<std::string> lines;
  while (ReadListLine(reader)) lines.push_back(reader.line);
  EXPECT_FALSE(reader.failed);
  EXPECT_EQ(reader.lineNumber, static_cast<long>(lines.size()));
  std::fclose(file);
  return lines;
}

// LF and CR LF end a line; a last line without an end counts; a CR inside a
// line, and every other byte, belongs to the text.
TEST(LabelListTest, Lines) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(LinesOf(""), Lines{});
  EXPECT_EQ(LinesOf("A\nB\n"), (Lines{"A", "B"}));
  EXPECT_EQ(LinesOf("A\r\nB"), (Lines{"A", "B"}));
  EXPECT_EQ(LinesOf("\n\r\nA"), (Lines{"", "", "A"}));
  EXPECT_EQ(LinesOf("A\rB\n\"Q\" /HP\n"), (Lines{"A\rB", "\"Q\" /HP"}));
  EXPECT_EQ(LinesOf(std::string("A\0B\n", 4)), (Lines{std::string("A\0B", 3)}));
}

TEST(LabelListTest, TextOfLine) {
  EXPECT_EQ(LabelTextOfLine("bin 07"), "BIN 07");
  EXPECT_EQ(LabelTextOfLine("a/hp \"x\""), "A/HP \"X\"");
  EXPECT_EQ(LabelTextOfLine("\xe9t\xe9"), "\xe9T\xe9");
}

TEST(LabelListTest, Warnings) {
  const auto warnings = [](const std::string& text, bool hp, float count = 1) {
    const FamilyFacts& family = FactsOf(FamilyOf(hp));
    const BarCode code = BuildBarString(text);
    return LabelWarnings(text, code, PrintedBytes(*family.profile, code.barString, code.codeText, count), family,
                         count);
  };
  EXPECT_TRUE(warnings("HELLO", false).empty());
  EXPECT_TRUE(warnings("12345678", true).empty());
  EXPECT_EQ(warnings("HELLO WORLD", false),
            std::vector<std::string>{"\"HELLO WORLD\" is too long for one printer line: its bar rows are broken "
                                     "across printer lines and it will not scan (at /1 at most 9 characters fit "
                                     "with the IBM/Epson profile)"});
  EXPECT_EQ(warnings("123456789", true),
            std::vector<std::string>{"\"123456789\" is too long for one printer line: its two bar rows are printed "
                                     "apart and may not scan (at /1 at most 8 characters fit with the HP LaserJet "
                                     "profile)"});
  EXPECT_EQ(warnings("1234567890", true),
            std::vector<std::string>{"\"1234567890\" is too long for one printer line: one of its bar rows is broken "
                                     "across printer lines, and only the other may scan (at /1 at most 8 characters "
                                     "fit with the HP LaserJet profile)"});
  EXPECT_EQ(warnings("BIN_07", false),
            std::vector<std::string>{"\"BIN_07\": \"_\" draws no bars; the bar code reads \"BIN07\""});
  EXPECT_EQ(warnings("!A\t", false),
            std::vector<std::string>{"\"!A\\t\": \"!\", \"\\t\" draw no bars; the bar code does not read at all"});
  EXPECT_EQ(warnings("ABCDEFGH!J", true).size(), 2u);
}

TEST(LabelListTest, Texts) {
  EXPECT_EQ(ListSummaryText(20, 1), "20 labels sent, 1 blank line skipped");
  EXPECT_EQ(ListSummaryText(1, 0), "1 label sent, 0 blank lines skipped");
  EXPECT_EQ(ListProgressText(12, 40), "12 of 40 labels sent");
  EXPECT_EQ(ListProgressText(12, std::nullopt), "12 labels sent");
  EXPECT_EQ(NotSentText("A7", 14), "\"A7\" is the first label not sent; 14 labels were not sent");
  EXPECT_EQ(NotSentText("A\x1b", 1), "\"A\\x1B\" is the first label not sent; 1 label was not sent");
}

// A progress line keeps to one row and leaves the last column free: the
// start of the file's name goes first, then the end of the message.
TEST(LabelListTest, ProgressFitsTheConsole) {
  const struct {
    std::string_view where, message;
    int columns;
    std::string_view fitted;
  } cases[] = {
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 0, "lumvar: a.txt:3: 3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 36, "lumvar: a.txt:3: 3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 35, "...ar: a.txt:3: 3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 23, "... 3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 22, "3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 21, "3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 10, "3 of 9 la"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 1, ""},
      // Not inside a character of the name.
      {"lumvar: \xC3\xBC.txt:3: ", "1 label sent", 25, "....txt:3: 1 label sent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EQ(FitToColumns(c.where, c.message, c.columns), c.fitted);
  }
}

}  // namespace
}  // namespace lumvar
