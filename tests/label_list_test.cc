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

// The text as typed (a to z upper-cased, as the original does: no other
// letter), and as printed: in a UTF-8 locale the same characters in code
// page 437.
TEST(LabelListTest, TextOfLine) {
  struct Case {
    std::string line;
    TypedEncoding encoding;
    std::string typed, printed;
  };
  const Case cases[] = {
      {"bin 07", TypedEncoding::kBytes, "BIN 07", "BIN 07"},
      {"a/hp \"x\"", TypedEncoding::kBytes, "A/HP \"X\"", "A/HP \"X\""},
      {"\xe9t\xe9", TypedEncoding::kBytes, "\xe9T\xe9", "\xe9T\xe9"},
      {"Müller", TypedEncoding::kBytes, "MüLLER", "MüLLER"},
      {"Müller", TypedEncoding::kUtf8, "MüLLER", "M\x81LLER"},
      {"KÜHL-1", TypedEncoding::kUtf8, "KÜHL-1", "K\x9AHL-1"},
      {"\xe9t\xe9", TypedEncoding::kUtf8, "\xe9T\xe9", "\xe9T\xe9"},
      {"łódź", TypedEncoding::kUtf8, "łóDź",
       "?\xA2"
       "D?"},
  };
  for (const Case& c : cases) {
    const LabelText text = LabelTextOfLine(c.line, c.encoding);
    EXPECT_EQ(text.typed, c.typed) << c.line;
    EXPECT_EQ(text.printed, c.printed) << c.line;
  }
}

std::vector<std::string> WarningsOf(const std::string& line, bool hp, float count = 1,
                                    TypedEncoding encoding = TypedEncoding::kBytes) {
  const FamilyFacts& family = FactsOf(FamilyOf(hp));
  const LabelText text = LabelTextOfLine(line, encoding);
  const BarCode code = BuildBarString(text.printed);
  return LabelWarnings(text, code, PrintedBytes(*family.profile, code.barString, code.codeText, count), family, count);
}

TEST(LabelListTest, Warnings) {
  const auto warnings = [](const std::string& text, bool hp, float count = 1) { return WarningsOf(text, hp, count); };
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

// What a list warns of, beyond the printer line: each line, its warnings.
TEST(LabelListTest, WarningsThatAreRight) {
  using Lines = std::vector<std::string>;
  const std::pair<std::string, Lines> cases[] = {
      // After a skipped character the next one's first bar decides.
      {"_HELLO", {"\"_HELLO\": \"_\" draws no bars; the bar code reads \"HELLO\""}},
      {"_X", {"\"_X\": \"_\" draws no bars; the bar code does not read at all"}},
      {"A*B", {"\"A*B\": a \"*\" inside the text ends the bar code there; no reader reads it"}},
      {"A-01-1  ", {"\"A-01-1  \": the bar code ends with 2 blanks, which a reader reads as part of the text"}},
      {" A", {"\" A\": the bar code begins with 1 blank, which a reader reads as part of the text"}},
      {"  A ",
       {"\"  A \": the bar code begins with 2 blanks and ends with 1 blank, which a reader reads as part of the "
        "text"}},
      {"   ", {"\"   \": the line holds only blanks; it is printed as a label of 3 blanks, not skipped"}},
      {" ", {"\" \": the line holds only blanks; it is printed as a label of 1 blank, not skipped"}},
      {"A B", {}},
      {"", {}},
      {"*", {"\"*\": a \"*\" inside the text ends the bar code there; no reader reads it"}},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(WarningsOf(line, false), expected) << line;
}

// Characters that the printer lacks are named as typed; in a UTF-8 locale
// the others are named as typed too.
TEST(LabelListTest, WarningsNameTypedCharacters) {
  using Lines = std::vector<std::string>;
  const std::pair<std::string, Lines> cases[] = {
      {"ŁÓDŹ-1",
       {"\"ŁÓDŹ-1\": \"Ł\", \"Ó\", \"Ź\" are not in code page 437, the printer's characters; printed as \"?\"",
        "\"ŁÓDŹ-1\": \"Ł\", \"Ó\", \"Ź\" draw no bars; the bar code does not read at all"}},
      {"KÜHL-1", {"\"KÜHL-1\": \"Ü\" draws no bars; the bar code reads \"KHL-1\""}},
      {"A€",
       {"\"A€\": \"€\" is not in code page 437, the printer's characters; printed as \"?\"",
        "\"A€\": \"€\" draws no bars; the bar code reads \"A\""}},
      {"A\xFF", {"\"A\xFF\": \"\xFF\" draws no bars; the bar code reads \"A\""}},
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(WarningsOf(line, false, 1, TypedEncoding::kUtf8), expected) << line;
  const LabelText text = LabelTextOfLine("Ł", TypedEncoding::kUtf8);
  EXPECT_EQ(MissingCharactersWarning(text),
            "\"Ł\": \"Ł\" is not in code page 437, the printer's characters; printed as \"?\"");
  EXPECT_EQ(MissingCharactersWarning(LabelTextOfLine("A?", TypedEncoding::kUtf8)), "");
}

TEST(LabelListTest, Texts) {
  EXPECT_EQ(ListSummaryText(20, 1), "20 labels sent, 1 empty line skipped");
  EXPECT_EQ(ListSummaryText(1, 0), "1 label sent, 0 empty lines skipped");
  EXPECT_EQ(ListProgressText(12, 40), "12 of 40 labels sent");
  EXPECT_EQ(ListProgressText(12, std::nullopt), "12 labels sent");
  EXPECT_EQ(NotSentText("A7", 14), "\"A7\" is the first label not sent; 14 labels were not sent");
  EXPECT_EQ(NotSentText("A\x1b", 1), "\"A\\x1B\" is the first label not sent; 1 label was not sent");
}

}  // namespace
}  // namespace lumvar

namespace lumvar {
namespace {

// The account names the first label whose last byte is not delivered, and
// counts the labels from it on; a job taken whole or not at all keeps only
// its first label.
TEST(LabelAccountTest, FirstLabelNotDelivered) {
  struct Case {
    PortDelivery delivery;
    const char* named;  // nullptr: every label is delivered
    long count;
  };
  // Three labels of 10 bytes: they end at 10, 20 and 30.
  const Case cases[] = {
      {{30, true, 0}, "A", 3},  {{30, true, 9}, "A", 3},      {{30, true, 10}, "B", 2},
      {{30, true, 29}, "C", 1}, {{30, true, 30}, nullptr, 0}, {{30, false, 25}, "C", 1},  // only what the system took
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delivery.delivered);
    LabelAccount account;
    for (const char* text : {"A", "B", "C"}) AddLabel(account, account.labels + 1, text, 10);
    const LabelsNotSent notSent = FirstLabelNotSent(account, c.delivery);
    if (!c.named) {
      EXPECT_EQ(notSent.first, nullptr);
      continue;
    }
    ASSERT_NE(notSent.first, nullptr);
    EXPECT_EQ(notSent.first->text, c.named);
    EXPECT_EQ(notSent.first->line, notSent.first->index + 1);
    EXPECT_EQ(notSent.count, c.count);
    // Forgetting what is delivered changes nothing of the answer.
    ForgetDelivered(account, c.delivery);
    EXPECT_EQ(account.pending.front().text, c.named);
    EXPECT_EQ(FirstLabelNotSent(account, c.delivery).count, c.count);
  }
  LabelAccount whole;
  PortDelivery spooler{0, true, 0};
  spooler.wholeJobOnly = true;
  for (int i = 0; i < 1000; ++i) {
    AddLabel(whole, i + 1, "L" + std::to_string(i + 1), 10);
    ForgetDelivered(whole, spooler);
  }
  EXPECT_EQ(whole.pending.size(), 1u);
  EXPECT_EQ(FirstLabelNotSent(whole, spooler).first->text, "L1");
  EXPECT_EQ(FirstLabelNotSent(whole, spooler).count, 1000);
}

TEST(LabelAccountTest, NotesSayWhatIsNotKnown) {
  PortDelivery exact{30, true, 10};
  EXPECT_EQ(DeliveryNote(exact), "");
  EXPECT_EQ(DeliveryNote(PortDelivery{}), "") << "nothing was taken";
  EXPECT_EQ(DeliveryNote(PortDelivery{30, false, 30}),
            "; the system cannot tell what reached the printer: a label counts as sent once the system took it");
  PortDelivery reset = exact;
  reset.reset = true;
  EXPECT_EQ(DeliveryNote(reset),
            "; the printer reset the connection, and it may also have lost labels it had taken but not yet printed");
  PortDelivery spooler{30, true, 0};
  spooler.wholeJobOnly = true;
  EXPECT_EQ(DeliveryNote(spooler), "; the spooler did not accept the job whole, so no label of it was printed");
  spooler.acknowledged = false;
  EXPECT_EQ(DeliveryNote(spooler),
            "; the spooler did not answer at the end of the job: it may print all of its labels, or none");
  EXPECT_EQ(EndNotConfirmedText(3, exact),
            "the printer did not confirm the end of the job: the 3 labels sent may not all have arrived");
}

}  // namespace
}  // namespace lumvar
