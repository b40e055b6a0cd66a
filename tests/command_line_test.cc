/*
 * Checks how the command's words become settings, with each case a row of input and expected
 * outcome. A raw tail first passes through FetchCommandTail, which trims, cuts and upper-cases it;
 * ReadCommandLine then gives a failure, an empty success or a JobSettings. ReadOption handles the
 * value of a single option and writes into settings its caller owns, so what an earlier option set
 * decides what a later one may do. MistypedOption and ReadLeadingWords are tested apart from that
 * path, on the words that start with two dashes.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include <random>

namespace lumvar {
namespace {

// The position count that an option value sets while the count is still 0,
// or "mismatch" when the reading ends the run.
struct OptionCase {
  // The value as ReadOption takes it, without the slash that introduces it on the command line.
  std::string value;
  std::optional<float> count;  // nullopt: Type mismatch
};

TEST(ReadOptionTest, OptionValuesSetTheCountAsTabled) {
  // clang-format off
  const OptionCase cases[] = {
      {"5", 5}, {"12", 12}, {"99", 99}, {"07", 7}, {"00", 0},
      {"5 ", 5}, {" 5", 5}, {"\t5", 5},
      {"5X", 5}, {"5/", 5}, {"5\"", 5},
      {"-3", -3}, {"+4", 4}, {".5", 0.5f}, {"5.", 5},
      {"1E", 1}, {"1D", 1}, {"E1", 0}, {"D9", 0},
      {"-0", 0}, {"-.", 0}, {"  ", 0}, {"H ", 0}, {"AB", 0}, {"\"A", 0}, {"", 0}, {"H", 0},
      {"5%", 5}, {"5&", 5}, {"5#", 5}, {"5!", 5},
      {"&7", 7}, {"&H", 0}, {"&O", 0}, {"&8", 0}, {"&", 0},
      {"%5", std::nullopt}, {"%", std::nullopt}, {" %", std::nullopt}, {"-%", std::nullopt},
      {"+&", std::nullopt}, {".%", std::nullopt}, {"E%", std::nullopt}, {"D&", std::nullopt},
      {"&%", std::nullopt},
  };
  // clang-format on
  for (const OptionCase& c : cases) {
    SCOPED_TRACE("option value \"" + c.value + "\"");
    // Fresh settings for each row: a count that is no longer 0 is not read again, so shared
    // settings would keep the 5 of the first row through all the others.
    JobSettings settings;
    const Result<> read = ReadOption(c.value, settings);
    // Checked before the branch, so it holds for failed readings too. No row spells HP in full;
    // "H" and "H " must not set the flag.
    EXPECT_FALSE(settings.hp);
    if (!c.count) {
      // Failure() is read next, so a reading that succeeded has to end the test here.
      ASSERT_FALSE(read);
      EXPECT_EQ(read.Failure().number, kTypeMismatch);
      continue;
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(settings.positionCount, *c.count);
    if (*c.count == 0) {
      // -0.0f compares equal to 0, so the comparison above cannot tell them apart. The rows "-0"
      // and "-." depend on this look at the sign bit.
      EXPECT_FALSE(std::signbit(settings.positionCount)) << "an unsigned 0";
    }
  }
}

TEST(ReadOptionTest, HpSetsTheFlagAndNeverTheCount) {
  JobSettings settings;
  EXPECT_TRUE(ReadOption("HP", settings));
  EXPECT_TRUE(settings.hp);
  EXPECT_EQ(settings.positionCount, 0);
  // Once set, the count is not read again: even a bad value does no harm.
  settings.positionCount = 5;
  // With a count of 0 this value is a type mismatch, as tabled above; with 5 already set it has to
  // succeed.
  EXPECT_TRUE(ReadOption("%", settings));
  EXPECT_TRUE(ReadOption("7", settings));
  EXPECT_EQ(settings.positionCount, 5);
}

TEST(ReadNumberTest, TenthsAreSinglePrecision) {
  for (int tenth = 1; tenth <= 9; ++tenth) {
    JobSettings settings;
    ASSERT_TRUE(ReadOption("." + std::to_string(tenth), settings));
    // The quotient is rounded to float before the comparison. Against the plain double, .1 would
    // fail: the float nearest to 0.1 is not the same number as the double nearest to it.
    EXPECT_EQ(settings.positionCount, static_cast<float>(tenth / 10.0));
  }
}

TEST(FetchCommandTailTest, DropsLeadingBlanksCutsAtCrOrNulAndUpperCases) {
  EXPECT_EQ(FetchCommandTail("   \"abc\" /hp  "), "\"ABC\" /HP  ");
  // Only spaces are dropped at the front: a tab stays, and so do the spaces behind it, if any.
  EXPECT_EQ(FetchCommandTail("\t\"x\""), "\t\"X\"");
  EXPECT_EQ(FetchCommandTail("\"ab\rcd\""), "\"AB");
  // The length of 7 is needed: built from the bare literal, the string would end at the NUL and
  // the cut would go untested.
  EXPECT_EQ(FetchCommandTail(std::string("\"ab\0cd\"", 7)), "\"AB");
  // Only a to z change. The backquote and the brace are the neighbours of that range, and bytes
  // above 127 stay as they are.
  EXPECT_EQ(FetchCommandTail("\"\x82\xE1z{`\""), "\"\x82\xE1Z{`\"");
  EXPECT_EQ(FetchCommandTail("    "), "");
  EXPECT_EQ(FetchCommandTail(""), "");
}

// A tail and the settings it must give. The tails are written in upper case because they go
// straight to ReadCommandLine, without FetchCommandTail.
struct TailCase {
  std::string tail;
  std::string text;
  bool hp;
  // 0 also stands for a count that no option has set.
  float count;
};

// An option's value is at most the two characters after its slash: /123 gives 12, /HPX is HP, and
// "/ HP" reads a blank and H, which gives 0. Slashes inside the quotes count as well, so the text
// 1/2 also sets the count to 2. The first count other than 0 stays: /5 /7 gives 5, but /0 /7 gives
// 7.
TEST(ReadCommandLineTest, TailsGiveTheirSettings) {
  // clang-format off
  const TailCase cases[] = {
      {"\"\"", "", false, 0},
      {"\"ABC\"", "ABC", false, 0},
      {"  \" A\tB \"", " A\tB ", false, 0},
      {"\"\x82\"", "\x82", false, 0},
      {"\"AB\"CD", "AB", false, 0},
      {"\"AB\"CD\"", "AB", false, 0},
      {"/HP \"A\"", "A", true, 0},
      {"\"A\" /HP", "A", true, 0},
      {"\"A\" /HPX", "A", true, 0},
      {"\"A\" / HP", "A", false, 0},
      {"\"A\" /HP/3", "A", true, 3},
      {"\"A\" /5 /7", "A", false, 5},
      {"\"A\" /0 /7", "A", false, 7},
      {"\"A\" /-3", "A", false, -3},
      {"\"A\" /.5", "A", false, 0.5f},
      {"\"A\" /123", "A", false, 12},
      {"\"A\" /", "A", false, 0},
      {"\"A/HP\"", "A/HP", true, 0},
      {"\"1/2\"", "1/2", false, 2},
      {"/\"AB\"", "AB", false, 0},
      {"\"A\" /5 /%", "A", false, 5},
      {"/3\"A\"/HP", "A", true, 3},
  };
  // clang-format on
  for (const TailCase& c : cases) {
    SCOPED_TRACE("tail " + c.tail);
    const CommandLineResult result = ReadCommandLine(c.tail);
    // Two conditions: the reading did not fail, and it holds settings. Both must be true before
    // the double dereference below.
    ASSERT_TRUE(result && *result);
    const JobSettings& settings = **result;
    EXPECT_EQ(settings.text, c.text);
    EXPECT_EQ(settings.hp, c.hp);
    EXPECT_EQ(settings.positionCount, c.count);
  }
}

TEST(ReadCommandLineTest, FewerThanTwoQuotesGiveNoText) {
  for (const std::string tail : {"", "ABC", "\"ABC", "/HP /5", "ABC\""}) {
    SCOPED_TRACE(tail);
    const CommandLineResult result = ReadCommandLine(tail);
    ASSERT_TRUE(result);
    // Success without settings, which is distinct from a failure: even the well-formed options of
    // "/HP /5" give nothing without a quoted text.
    EXPECT_FALSE(*result);
  }
}

// "/%" has no quotes at all and still fails, rather than giving the empty success of the test
// above. The sign also counts inside the quoted text and after a blank.
TEST(ReadCommandLineTest, TypeMismatchComesBeforeTheQuoteTest) {
  for (const std::string tail : {"/%", "\"A\" /%", "/% \"A\"", "\"A/%\"", "/ %"}) {
    SCOPED_TRACE(tail);
    const CommandLineResult result = ReadCommandLine(tail);
    ASSERT_FALSE(result);
    const RunError& error = result.Failure();
    EXPECT_EQ(error.number, kTypeMismatch);
    EXPECT_EQ(error.block, kBlockCommandLine);
  }
}

TEST(ReadCommandLineTest, LongTailKeepsTheWholeText) {
  const std::string text(100000, 'X');
  const CommandLineResult result = ReadCommandLine("\"" + text + "\"");
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->text, text);
}

// Any bytes at all: the reader ends with one of its three results, and the
// text is always what stands between the first two quotes.
TEST(ReadCommandLineTest, ArbitraryBytesNeverBreakTheReader) {
  // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
  std::mt19937 random(1234);
  for (int round = 0; round < 20000; ++round) {
    std::string raw(random() % 40, '\0');
    for (char& c : raw) c = static_cast<char>(random() % 256);
    // Purely random bytes seldom hold two quotes or an option. In every third round about a
    // quarter of the bytes become one of the 12 characters that matter to the reader.
    if (round % 3 == 0)
      for (char& c : raw)
        if (random() % 4 == 0) c = "\"/%&HP5.- \t\r"[random() % 12];
    // The quotes are searched for below in this tail, not in raw, since the cut and the
    // upper-casing change what the reader sees.
    const std::string tail = FetchCommandTail(raw);
    const CommandLineResult result = ReadCommandLine(tail);
    // Null for a mismatch and for a tail with too few quotes; such a round only shows that the
    // reader returns.
    if (const JobSettings* s = result && *result ? &**result : nullptr) {
      const std::size_t open = tail.find('"');
      const std::size_t close = tail.find('"', open + 1);
      // Covers a missing first quote too: npos + 1 wraps to 0, and the second search then finds
      // nothing either.
      ASSERT_NE(close, std::string::npos);
      EXPECT_EQ(s->text, tail.substr(open + 1, close - open - 1));
      // Two characters can spell nothing below -9 or above 99.
      EXPECT_TRUE(s->positionCount >= -9 && s->positionCount <= 99) << s->positionCount;
    }
  }
}

// A leading --word that is none of the program's own: the word meant.
TEST(MistypedOptionTest, NamesTheNearestOwnWord) {
  // No word is named for an exact own word, for a bare "--", or for anything that does not start
  // with two dashes, a leading quote included. Case matters, so --BATCH counts as mistyped. A word
  // close to none, such as --x, gets --help.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"--btach", "--batch"},     {"--bacth", "--batch"},      {"--BATCH", "--batch"}, {"--batc", "--batch"},
      {"--b", "--batch"},         {"--hepl", "--help"},        {"--h", "--help"},      {"--ver", "--version"},
      {"--versoin", "--version"}, {"--vers", "--version"},     {"--x", "--help"},      {"--batch", std::nullopt},
      {"--help", std::nullopt},   {"--version", std::nullopt}, {"--", std::nullopt},   {"-x", std::nullopt},
      {"-h", std::nullopt},       {"HELLO", std::nullopt},     {"", std::nullopt},     {"\"--btach\"", std::nullopt},
  };
  for (const auto& [word, nearest] : cases) EXPECT_EQ(MistypedOption(word), nearest) << word;
}

// lumvar's own words lead in any order; the first other argument begins
// the original's command line, and --batch takes the word after it.
TEST(LeadingWordsTest, OwnWordsInAnyOrder) {
  struct Case {
    std::vector<std::string> arguments;
    bool tall, check, list;
    std::optional<std::string> path;
    // How many arguments the leading words take up, the word after --batch included. A mistyped or
    // upper-case word ends them, and so does a second --batch.
    std::size_t count;
  };
  const Case cases[] = {
      {{}, false, false, false, std::nullopt, 0},
      {{"HELLO", "/HP"}, false, false, false, std::nullopt, 0},
      {{"--tall", "HELLO"}, true, false, false, std::nullopt, 1},
      {{"--check", "--tall", "\"A B\"", "/HP"}, true, true, false, std::nullopt, 2},
      {{"--batch", "list.txt", "/HP"}, false, false, true, "list.txt", 2},
      {{"--tall", "--batch", "-", "--check", "/5"}, true, true, true, "-", 4},
      {{"--batch", "--tall"}, false, false, true, "--tall", 2},
      {{"--batch"}, false, false, true, std::nullopt, 1},
      {{"--tall", "--btach", "list.txt"}, true, false, false, std::nullopt, 1},
      {{"HELLO", "--tall"}, false, false, false, std::nullopt, 0},
      {{"\"--tall\"", "A"}, false, false, false, std::nullopt, 0},
      {{"--TALL", "A"}, false, false, false, std::nullopt, 0},
      {{"--tall", "--tall", "A"}, true, false, false, std::nullopt, 2},
      {{"--batch", "a", "--batch", "b"}, false, false, true, "a", 2},
  };
  for (const Case& c : cases) {
    const LeadingWords words = ReadLeadingWords(c.arguments);
    // Only labels a failure; an empty list has no first argument to show.
    const std::string name = c.arguments.empty() ? "(none)" : c.arguments[0] + " ... (" + std::to_string(c.count) + ")";
    EXPECT_EQ(words.style.tall, c.tall) << name;
    EXPECT_EQ(words.style.check, c.check) << name;
    EXPECT_EQ(words.list, c.list) << name;
    EXPECT_EQ(words.listPath, c.path) << name;
    EXPECT_EQ(words.count, c.count) << name;
  }
  // The index counts from 0 over all the arguments: --tall is 0, --batch 1 and "-" 2.
  EXPECT_EQ(ReadLeadingWords({"--tall", "--batch", "-", "/5"}).listPathWord, 2u) << "where the file's word stands";
}

// The new words are among those a mistyped word is held against.
TEST(MistypedOptionTest, NamesTheNewWords) {
  // A single letter is enough to pick the word that begins with it, as in --t and --c.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"--tlal", "--tall"}, {"--tal", "--tall"},     {"--t", "--tall"},        {"--chekc", "--check"},
      {"--c", "--check"},   {"--cheque", "--check"}, {"--tall", std::nullopt}, {"--check", std::nullopt},
  };
  for (const auto& [word, nearest] : cases) EXPECT_EQ(MistypedOption(word), nearest) << word;
}

}  // namespace
}  // namespace lumvar
