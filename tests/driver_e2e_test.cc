// The real binary, with standard output in a pipe.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "app/console_texts.h"
#include "tests/memory_printer.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::LumvarRun;
using testing::RunLumvar;
using testing::TempDir;

// Each test starts the program with a list of arguments and compares its output, its exit status
// and often the printer bytes with what is expected. LUMVAR_PRINTER names a file in a temporary
// directory made for that run, so the file's existence tells whether anything was printed, and its
// content is the printer stream. The expected console text is spelled out here as literals or
// comes from BannerText(). The expected printer bytes are computed in the test process from the
// same text and options, so those checks show how the command line was understood.
const std::string kBanner =
    " LUMVAR - v1.00\r\n"
    " 0  0  0  0  0  1.25502E-04 \r\n"
    "              \xDD\xDE\xDE\xDD\xDB\xDE\xDE\xDE\xDD\xDB\x20\xDD\xDD\xDB\xDE\xDE\xDD\xDE\xDE\xDE\xDE\xDE\xDD"
    "\xDE\xDE\xDD\xDB\xDE\xDE\xDE\xDD\xDE\xDE\xDD\xDE\xDE\xDE\xDE\xDD\xDD\xDE\xDE\xDD\xDB\xDE\r\n"
    "\r\n";

// Follows the notice line directly and starts with its own blank line. The comparison is byte for
// byte, so the odd spellings belong to the expected output and correcting one only here makes the
// tests fail.
const std::string kUsage =
    "\r\n"
    " USAGE = LUMVAR \"text to be coded\" [/HP] [/n]\r\n"
    "\r\n"
    " text to be coded - must be enclosed in \"\r\n"
    " /HP - parm is optional, it sets the spaceing ctl codes for a hp laserjet\r\n"
    "       default is for IBM/EPSON MODE,  EPSON must be using GRAHPICS 1\r\n"
    "       or GRAPHICS 2 character set.\r\n"
    " /n - parm indicates the number of characters to the right to position BC\r\n";

// The banner's first four lines, then its notice line.
void ExpectBanner(const std::string& output) {
  ASSERT_EQ(output.compare(0, kBanner.size(), kBanner), 0) << output;
  // kBanner ends with a blank line, so the search starts on the notice line and finds its end.
  // Only the presence of a notice is checked, not its wording.
  const std::size_t noticeEnd = output.find("\r\n", kBanner.size());
  ASSERT_NE(noticeEnd, std::string::npos);
  EXPECT_GT(noticeEnd, kBanner.size());
}

// Needs an output with a complete notice line, as ExpectBanner checks. The 2 steps over the CR LF
// found.
std::string AfterBanner(const std::string& output) { return output.substr(output.find("\r\n", kBanner.size()) + 2); }

struct ConsoleCase {
  std::string name;
  std::vector<std::string> args;
  std::string afterBanner;
  // Whether the printer file must exist after the run; its content is not compared here.
  bool printed;
};

TEST(DriverEndToEndTest, ConsoleOutputIsByteExact) {
  const std::string mismatch = "\r\nType mismatch in module LUMVAR   at address 0012:0001\r\n";
  // The same /% stops the run with a mismatch when alone or right after a text, yet prints when /5
  // comes first. An empty argument still prints, while no argument at all gives the usage.
  const ConsoleCase cases[] = {
      {"no arguments", {}, kUsage, false},
      {"one double quote only", {"\"ABC"}, kUsage, false},
      {"text without a closing quote", {"\"AB", "/HP"}, kUsage, false},
      {"/% without quotes", {"/%"}, mismatch, false},
      {"/% with a text", {"ABC", "/%"}, mismatch, false},
      {"/% passed with the quotes", {"\"ABC\" /%"}, mismatch, false},
      {"/5 makes a later /% harmless", {"ABC", "/5", "/%"}, "", true},
      {"a text", {"ABC"}, "", true},
      {"an empty text", {""}, "", true},
  };
  for (const ConsoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const LumvarRun run = testing::MakeRun(c.args, {{"LUMVAR_PRINTER", dir.File("printer")}});
    const testing::RunOutcome outcome = RunLumvar(run);
    EXPECT_TRUE(outcome.exited);
    // The usage and mismatch cases end with status 0 too, so only the output tells them from a
    // successful print.
    EXPECT_EQ(outcome.status, 0);
    ExpectBanner(outcome.output);
    EXPECT_EQ(AfterBanner(outcome.output), c.afterBanner);
    EXPECT_EQ(std::filesystem::exists(dir.File("printer")), c.printed);
  }
}

// Words typed without quotes are one text, as the user meant: nothing of it
// is dropped.
TEST(DriverEndToEndTest, WordsWithoutQuotesAreOneText) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"bin", "07", "/HP"}, "BIN 07"},
      {{"/3", "bin", "07"}, "BIN 07"},
      {{"HELLO", "WORLD"}, "HELLO WORLD"},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(text);
    TempDir dir;
    const testing::RunOutcome outcome = RunLumvar(args, {{"LUMVAR_PRINTER", dir.File("printer")}});
    EXPECT_EQ(outcome.output, BannerText());
    // The expected profile and count are read off the ends of the list: /HP counts only as the
    // last argument, /3 only as the first. For /3 bin 07 that gives no HP and a count of 3. A new
    // case with a switch elsewhere needs this changed.
    const bool hp = args.back() == "/HP";
    EXPECT_EQ(testing::ReadFile(dir.File("printer")),
              testing::PrintToMemory(SelectPrinterProfile(hp), text, args.front() == "/3" ? 3 : 1));
  }
}

TEST(DriverEndToEndTest, BannerAloneWhenThePrintSucceeds) {
  TempDir dir;
  const testing::RunOutcome outcome = RunLumvar({"HELLO", "/HP"}, {{"LUMVAR_PRINTER", dir.File("p")}});
  EXPECT_EQ(outcome.output, BannerText());
}

// Malformed command lines never crash or hang the program.
TEST(DriverEndToEndTest, MalformedArgumentsEndNormally) {
  std::string allBytes;
  // Zero is left out because it would end the argument. The counter is an int, as an unsigned char
  // could never reach 256.
  for (int b = 1; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
  // The long texts stay below the 131072 bytes Linux usually allows for a single argument; beyond
  // that the program could not be started at all.
  const std::vector<std::vector<std::string>> argLists = {
      {allBytes},
      {std::string(100000, 'A')},
      {"\"" + std::string(100000, '/') + "\""},
      {"\x82\xFF\xDB", "/\xE9"},
      {"A\tB", "\t/5"},
      {"AB\rCD", "/HP"},
      {"\"A\rB\"", "/3"},
  };
  for (const auto& args : argLists) {
    TempDir dir;
    testing::LumvarRun run = testing::MakeRun(args, {{"LUMVAR_PRINTER", dir.File("p")}});
    // Hang detection only: how long a run takes is the benchmarks' business,
    // and a busy machine must not fail the test.
    run.killAfterSeconds = 60;
    const testing::RunOutcome outcome = RunLumvar(run);
    EXPECT_TRUE(outcome.exited) << "still running after " << outcome.seconds << " s";
    EXPECT_EQ(outcome.status, 0);
    ExpectBanner(outcome.output);
  }
}

// --help and --version as the only argument answer and touch no printer;
// in any other use they are text as before.
TEST(DriverEndToEndTest, HelpAndVersion) {
  for (const std::string option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    const testing::RunOutcome outcome = RunLumvar({option}, {{"LUMVAR_PRINTER", dir.File("printer")}});
    EXPECT_EQ(outcome.status, 0);
    // Must be an ASSERT: substr below throws if the output is shorter than this prefix.
    ASSERT_EQ(outcome.output.compare(0, BannerText().size() + kUsage.size(), BannerText() + kUsage), 0)
        << outcome.output;
    const std::string help = outcome.output.substr(BannerText().size() + kUsage.size());
    // The space after LUMVAR_PRINTER keeps LUMVAR_PRINTER_TIMEOUT from satisfying the first
    // search.
    for (const std::string name :
         {"LUMVAR_PRINTER ", "LUMVAR_PRINTER_TIMEOUT", "/dev/lp0", "man lumvar", "--tall", "--check"})
      EXPECT_NE(help.find(name), std::string::npos) << name;
    // True when the first LF belongs to the first CR LF. With no line end at all, npos + 1 wraps
    // to 0 and the check fails.
    EXPECT_EQ(help.find("\n"), help.find("\r\n") + 1) << "CR LF line ends, as the rest";
    EXPECT_FALSE(std::filesystem::exists(dir.File("printer")));
  }
  for (const std::string option : {"--version", "-V"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    const testing::RunOutcome outcome = RunLumvar({option}, {{"LUMVAR_PRINTER", dir.File("printer")}});
    EXPECT_EQ(outcome.status, 0);
    // No banner here, unlike the help. LUMVAR_VERSION has to be a string literal to join its
    // neighbours.
    EXPECT_EQ(outcome.output, "lumvar " LUMVAR_VERSION "\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("printer")));
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help", "/HP"}, {"-v"}, {"-H"}}) {
    SCOPED_TRACE(args[0]);
    TempDir dir;
    const testing::RunOutcome outcome = RunLumvar(args, {{"LUMVAR_PRINTER", dir.File("printer")}});
    EXPECT_EQ(outcome.output, BannerText());
    std::string text = args[0];
    // The cast to unsigned char comes first because toupper is undefined for negative values other
    // than EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the list with a second argument carries /HP, so its size stands for the profile.
    EXPECT_EQ(testing::ReadFile(dir.File("printer")), testing::ExpectedStream(text, args.size() > 1));
  }
}

// lumvar's own words lead in any order; the original's command line
// after them is read as before, and prints a tall label, with its check
// character for --check. After the first other word they are text.
TEST(DriverEndToEndTest, LeadingWordsInAnyOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
    bool hp, tall, check;
    // Fractional because /.5 is accepted and must reach the printer code as 0.5.
    float count;
  };
  // Position decides: --tall before A is an option, after A it joins the text as A --TALL. Inside
  // quotes it is the whole text, and the A behind the closing quote is dropped. --help behind
  // --tall is no longer alone, so it prints as --HELP.
  const Case cases[] = {
      {{"--tall", "HELLO", "/HP"}, "HELLO", true, true, false, 1},
      {{"--check", "--tall", "bin", "07", "/HP"}, "BIN 07", true, true, true, 1},
      {{"--tall", "--check", "\"A\" /5"}, "A", false, true, true, 5},
      {{"--check", "A"}, "A", false, false, true, 1},
      {{"--tall", "/.5", "A"}, "A", false, true, false, 0.5f},
      {{"A", "--tall"}, "A --TALL", false, false, false, 1},
      {{"\"--tall\" A"}, "--TALL", false, false, false, 1},
      {{"--tall", "--help"}, "--HELP", false, true, false, 1},
      {{"--check", "--version", "/HP"}, "--VERSION", true, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " ... " + c.text);
    TempDir dir;
    const testing::RunOutcome outcome = RunLumvar(c.args, {{"LUMVAR_PRINTER", dir.File("printer")}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, BannerText());
    EXPECT_EQ(outcome.errors, "");
    const BarCode code = c.check ? BuildCheckedBarString(c.text) : BuildBarString(c.text);
    EXPECT_EQ(testing::ReadFile(dir.File("printer")),
              *PrintedBytes(SelectPrinterProfile(c.hp), code.barString, code.codeText, c.count, c.tall));
  }
}

}  // namespace
}  // namespace lumvar
