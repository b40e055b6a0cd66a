// Text as users type it: arguments and lists in the locale's character set,
// printed as the same characters of code page 437, and the warnings that a
// run gives about its texts.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>

#include "app/console_texts.h"
#include "app/label_list.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::Environment;
using testing::ReadFile;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

constexpr const char* kUtf8Locale = "C.UTF-8";

bool HaveUtf8Locale() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, kUtf8Locale, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  freelocale(locale);
  return true;
}

#define REQUIRE_UTF8_LOCALE() \
  if (!HaveUtf8Locale()) LUMVAR_SKIP("the C library has no C.UTF-8 locale")

std::string WriteFile(const TempDir& dir, const std::string& name, const std::string& bytes) {
  std::ofstream out(dir.File(name), std::ios::binary);
  out << bytes;
  return dir.File(name);
}

// A single run of one argument in a locale: what the printer got, and the
// run itself.
struct PrintedRun {
  RunOutcome outcome;
  std::string printed;
};

PrintedRun PrintIn(const std::string& lang, const std::vector<std::string>& args) {
  TempDir dir;
  PrintedRun run;
  run.outcome = RunLumvar(args, {{"LANG", lang}, {"LUMVAR_PRINTER", dir.File("p")}});
  run.printed = ReadFile(dir.File("p"));
  return run;
}

// In a UTF-8 locale an argument prints as the run of its code page 437
// bytes under LANG=C does; under LANG=C the bytes stay as given.
TEST(TypedTextEndToEndTest, ArgumentsPrintAsCodePage437) {
  REQUIRE_UTF8_LOCALE();
  struct Case {
    std::string typed;
    std::string cp437;    // what the UTF-8 locale prints it as
    std::string warning;  // on standard error, in the UTF-8 locale
  };
  const Case cases[] = {
      {"KÜHL-1", "K\x9AHL-1", ""},
      {"Müller", "M\x81LLER", ""},  // only a to z become upper case
      {"é", "\x82", ""},
      {"ŁÓDŹ", "??D?",
       "lumvar: \"ŁÓDŹ\": \"Ł\", \"Ó\", \"Ź\" are not in code page 437, the printer's characters; printed as "
       "\"?\"\n"},
      {"A\xFF", "A\xFF", ""},  // not UTF-8: as it stands
      {"HELLO", "HELLO", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const PrintedRun utf8 = PrintIn(kUtf8Locale, {c.typed});
    const PrintedRun cp437 = PrintIn("C", {c.cp437});
    EXPECT_EQ(utf8.outcome.status, 0);
    EXPECT_EQ(utf8.outcome.errors, c.warning);
    EXPECT_EQ(utf8.outcome.output, cp437.outcome.output);
    ASSERT_FALSE(cp437.printed.empty());
    EXPECT_EQ(utf8.printed, cp437.printed);
    EXPECT_NE(utf8.printed.find(c.cp437), std::string::npos);
    // LANG=C: exactly the bytes given, with no warning.
    const PrintedRun asGiven = PrintIn("C", {c.typed});
    EXPECT_EQ(asGiven.outcome.errors, "");
    const std::string upper = c.typed == "Müller" ? "MüLLER" : c.typed;
    EXPECT_NE(asGiven.printed.find(upper), std::string::npos);
  }
}

// A list in UTF-8, from a file or from standard input, prints as the same
// list in code page 437 does under LANG=C; its warnings name the characters
// as typed, by FILE:LINE.
TEST(TypedTextEndToEndTest, ListsPrintAsCodePage437) {
  REQUIRE_UTF8_LOCALE();
  TempDir dir;
  const std::string utf8 = WriteFile(dir, "utf8.txt", "Müller\nKÜHL-1\nŁ-1\n\xFF\n");
  const std::string cp437 = WriteFile(dir, "cp437.txt", "M\x81ller\nK\x9AHL-1\n?-1\n\xFF\n");
  const RunOutcome expected =
      RunLumvar({"--batch", cp437, "/HP"}, {{"LANG", "C"}, {"LUMVAR_PRINTER", dir.File("cp437.prn")}});
  ASSERT_EQ(expected.status, 0) << expected.errors;
  for (const bool fromInput : {false, true}) {
    SCOPED_TRACE(fromInput ? "standard input" : "file");
    testing::LumvarRun run = testing::MakeRun({"--batch", fromInput ? "-" : utf8, "/HP"},
                                              {{"LANG", kUtf8Locale}, {"LUMVAR_PRINTER", dir.File("utf8.prn")}});
    const int input = open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    run.input = testing::Handle::kGiven;
    run.inputFd = input;
    unlink(dir.File("utf8.prn").c_str());
    const RunOutcome outcome = RunLumvar(run);
    close(input);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(ReadFile(dir.File("utf8.prn")), ReadFile(dir.File("cp437.prn")));
    const std::string file = fromInput ? "-" : utf8;
    const auto at = [&file](int line) { return "lumvar: " + file + ":" + std::to_string(line) + ": "; };
    EXPECT_EQ(outcome.errors,
              "lumvar: " + file + ": " + std::string(kListResetNote) + "\n" + at(1) +
                  "\"MüLLER\": \"ü\" draws no bars; the bar code reads \"MLLER\"\n" + at(2) +
                  "\"KÜHL-1\": \"Ü\" draws no bars; the bar code reads \"KHL-1\"\n" + at(3) +
                  "\"Ł-1\": \"Ł\" is not in code page 437, the printer's characters; printed as \"?\"\n" + at(3) +
                  "\"Ł-1\": \"Ł\" draws no bars; the bar code does not read at all\n" + at(4) +
                  "\"\xFF\": \"\xFF\" draws no bars; the bar code does not read at all\n" + at(4) +
                  "4 labels sent, 0 empty lines skipped\n");
  }
  // Under LANG=C the UTF-8 bytes go to the printer as they stand.
  const RunOutcome asGiven =
      RunLumvar({"--batch", utf8, "/HP"}, {{"LANG", "C"}, {"LUMVAR_PRINTER", dir.File("bytes.prn")}});
  EXPECT_EQ(asGiven.status, 0);
  EXPECT_NE(ReadFile(dir.File("bytes.prn")).find("K\xC3\x9CHL-1"), std::string::npos);
  EXPECT_EQ(asGiven.errors.find("code page 437"), std::string::npos) << asGiven.errors;
}

// A list whose byte-order mark says UTF-8 or UTF-16 is UTF-8 text in any
// locale: under LANG=C too it prints as the same list in code page 437, and
// its warnings name the characters as typed.
TEST(TypedTextEndToEndTest, MarkedListsAreUtf8InAnyLocale) {
  TempDir dir;
  const std::u16string text = u"M\u00fcller\r\n\u00e9\r\n\u0141-1\r\n";
  const auto utf16 = [&text](bool bigEndian) {
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (const char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xff);
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  const std::string cp437 = WriteFile(dir, "cp437.txt", "M\x81ller\r\n\x82\r\n?-1\r\n");
  const RunOutcome expected = RunLumvar({"--batch", cp437}, {{"LANG", "C"}, {"LUMVAR_PRINTER", dir.File("cp437.prn")}});
  ASSERT_EQ(expected.status, 0) << expected.errors;
  const std::pair<const char*, std::string> lists[] = {
      {"utf8.txt",
       "\xef\xbb\xbf"
       "M\xc3\xbcller\r\n\xc3\xa9\r\n\xc5\x81-1\r\n"},
      {"utf16le.txt", utf16(false)},
      {"utf16be.txt", utf16(true)},
  };
  for (const auto& [name, bytes] : lists) {
    SCOPED_TRACE(name);
    const std::string list = WriteFile(dir, name, bytes);
    const std::string printer = dir.File(std::string(name) + ".prn");
    const RunOutcome outcome = RunLumvar({"--batch", list}, {{"LANG", "C"}, {"LUMVAR_PRINTER", printer}});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(ReadFile(printer), ReadFile(dir.File("cp437.prn")));
    const std::string at = "lumvar: " + list + ":";
    EXPECT_NE(outcome.errors.find(at + "1: \"MüLLER\": \"ü\" draws no bars"), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find(at + "3: \"Ł-1\": \"Ł\" is not in code page 437, the printer's characters; "
                                       "printed as \"?\"\n"),
              std::string::npos)
        << outcome.errors;
  }
}

// A mistyped first option keeps the original's reading, a label of its
// words, and standard error names the option that was most likely meant.
TEST(TypedTextEndToEndTest, MistypedOptionWarns) {
  const std::pair<std::string, std::string> cases[] = {
      {"--btach", "--batch"},  {"--bacth", "--batch"}, {"--hlep", "--help"},   {"--verison", "--version"},
      {"--vers", "--version"}, {"--tlal", "--tall"},   {"--chekc", "--check"},
  };
  for (const auto& [word, nearest] : cases) {
    SCOPED_TRACE(word);
    const PrintedRun typo = PrintIn("C", {word, "items.txt"});
    // The same text in quotes is a text for sure: nothing to warn of.
    const PrintedRun quoted = PrintIn("C", {"\"" + word + " items.txt\""});
    EXPECT_EQ(typo.outcome.status, 0);
    EXPECT_EQ(typo.outcome.errors,
              "lumvar: \"" + word + "\" is not an option, so it is printed as a text; did you mean " + nearest + "?\n");
    EXPECT_EQ(quoted.outcome.errors, "");
    EXPECT_EQ(typo.outcome.output, quoted.outcome.output);
    ASSERT_FALSE(quoted.printed.empty());
    EXPECT_EQ(typo.printed, quoted.printed);
  }
  for (const std::string word : {"--", "-x", "HELLO", "-h-"})
    EXPECT_EQ(PrintIn("C", {word}).outcome.errors, "") << word;
  // After lumvar's own words, the first other word is held against them
  // too, and the rest prints as the tall label it asks for.
  const PrintedRun late = PrintIn("C", {"--tall", "--btach", "items.txt"});
  EXPECT_EQ(late.outcome.errors,
            "lumvar: \"--btach\" is not an option, so it is printed as a text; did you mean --batch?\n");
  EXPECT_EQ(late.printed, PrintIn("C", {"--tall", "\"--btach items.txt\""}).printed);
}

// What a list says about texts that print differently from what they seem.
TEST(TypedTextEndToEndTest, ListWarningsByFileAndLine) {
  TempDir dir;
  const std::string list = WriteFile(dir, "list.txt", "A-01-1  \n   \nA*B\n_HELLO\n\nOK\n");
  const RunOutcome outcome = RunLumvar({"--batch", list}, {{"LUMVAR_PRINTER", dir.File("p")}});
  EXPECT_EQ(outcome.status, 0);
  const std::string at = "lumvar: " + list + ":";
  EXPECT_EQ(outcome.errors,
            at + "1: \"A-01-1  \": the bar code ends with 2 blanks, which a reader reads as part of the text\n" + at +
                "2: \"   \": the line holds only blanks; it is printed as a label of 3 blanks, not skipped\n" + at +
                "3: \"A*B\": a \"*\" inside the text ends the bar code there; no reader reads it\n" + at +
                "4: \"_HELLO\": \"_\" draws no bars; the bar code reads \"HELLO\"\n" + at +
                "6: 5 labels sent, 1 empty line skipped\n");
}

// What a list says a label with a skipped character reads as, the
// preview's decoder reads on the emulated print-out.
TEST(TypedTextEndToEndTest, ListReadingsAgreeWithThePreviewsScan) {
#ifndef LUMVAR_PREVIEW_BINARY
  LUMVAR_SKIP("lumvar-preview is not built");
#else
  TempDir dir;
  const std::vector<std::string> texts = {"_HELLO", "_X", "AB_C", "A__B", "X_Y", "!A", "_9"};
  std::string lines;
  for (const std::string& text : texts) lines += text + "\n";
  const RunOutcome list =
      RunLumvar({"--batch", WriteFile(dir, "list.txt", lines)}, {{"LUMVAR_PRINTER", dir.File("p.prn")}});
  ASSERT_EQ(list.status, 0) << list.errors;
  const RunOutcome scan = RunLumvar(testing::MakePreviewRun({"--scan", dir.File("p.prn")}));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    const std::string label = "\"" + texts[i] + "\" does not scan";
    const std::size_t at = scan.output.find(label);
    ASSERT_NE(at, std::string::npos) << scan.output;
    const std::string verdict = scan.output.substr(at + label.size(), scan.output.find('\n', at) - at - label.size());
    const std::string warning = "\"" + texts[i] + "\": \"" + texts[i].substr(texts[i].find_first_of("_!"), 1) +
                                "\" draws no bars; the bar code ";
    const std::size_t said = list.errors.find(warning);
    ASSERT_NE(said, std::string::npos) << list.errors;
    const std::string reading =
        list.errors.substr(said + warning.size(), list.errors.find('\n', said) - said - warning.size());
    if (verdict.empty()) {
      EXPECT_EQ(reading, "does not read at all");
    } else {
      EXPECT_EQ("reads " + verdict.substr(std::string(": it reads as ").size()), reading);
    }
  }
#endif
}

// Paths and texts in messages are shown as typed, control characters
// escaped.
TEST(TypedTextEndToEndTest, MessagesShowPathsAndTextsAsTyped) {
  REQUIRE_UTF8_LOCALE();
  TempDir dir;
  const std::string list = WriteFile(dir, "J\xC3\xBCrgen\x1B[2J.txt", "b\xC3\xBC_\x1B\n");
  const RunOutcome outcome = RunLumvar({"--batch", list}, {{"LANG", kUtf8Locale}, {"LUMVAR_PRINTER", dir.File("p")}});
  EXPECT_EQ(outcome.status, 0);
  const std::string shownPath = dir.path + "/J\xC3\xBCrgen\\x1B[2J.txt";
  EXPECT_EQ(outcome.errors, "lumvar: " + shownPath +
                                ":1: \"B\xC3\xBC_\\x1B\": \"\xC3\xBC\", \"_\", \"\\x1B\" draw no bars; the bar code "
                                "does not read at all\n"
                                "lumvar: " +
                                shownPath + ":1: 1 label sent, 0 empty lines skipped\n");
  EXPECT_EQ(BannerText(), outcome.output);
}

}  // namespace
}  // namespace lumvar
