/*
 * Pins the console texts character by character: banner, usage, error reports and escaped
 * settings. Banner and usage go through Lines first, so that single lines can be compared and
 * measured.
 */
#include "app/console_texts.h"

#include <gtest/gtest.h>

#include "barcode/bar_string.h"

namespace lumvar {
namespace {

// Splits at CR LF and drops it; a blank line becomes an empty string. Afterwards start lies just
// past the last CR LF, so leftover text without one fails the check.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text ends with CR LF";
  return lines;
}

TEST(ConsoleTextsTest, BannerLines) {
  const std::vector<std::string> lines = Lines(BannerText());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], " LUMVAR - v1.00");
  EXPECT_EQ(lines[1], " 0  0  0  0  0  1.25502E-04 ");
  // The blanks at both ends count towards the 28.
  EXPECT_EQ(lines[1].size(), 28u);
  EXPECT_EQ(lines[3], "");
  EXPECT_FALSE(lines[4].empty());
  // Lines splits only at the pair, so a lone CR or LF would still be in here.
  EXPECT_EQ(lines[4].find_first_of("\r\n"), std::string::npos);
}

TEST(ConsoleTextsTest, BannerBarCodeIsTheBuildersFedru) {
  const std::string line = Lines(BannerText())[2];
  EXPECT_EQ(line, std::string(14, ' ') + BuildBarString("FEDRU").barString);
  // 14 blanks and the 45 characters of the bar string.
  EXPECT_EQ(line.size(), 59u);
}

TEST(ConsoleTextsTest, UsageLines) {
  const std::vector<std::string> expected = {
      "",
      " USAGE = LUMVAR \"text to be coded\" [/HP] [/n]",
      "",
      " text to be coded - must be enclosed in \"",
      " /HP - parm is optional, it sets the spaceing ctl codes for a hp laserjet",
      "       default is for IBM/EPSON MODE,  EPSON must be using GRAHPICS 1",
      "       or GRAPHICS 2 character set.",
      " /n - parm indicates the number of characters to the right to position BC",
  };
  const std::vector<std::string> lines = Lines(UsageText());
  EXPECT_EQ(lines, expected);
  // The lengths would still show a blank lost from both the program's text and the table above.
  const std::size_t lengths[] = {0, 45, 0, 41, 73, 69, 35, 73};
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), lengths[i]) << "line " << i + 1;
}

TEST(ConsoleTextsTest, ErrorReports) {
  // Both halves of the address are padded to four upper-case hex digits: 0x00EF shows as 00EF.
  EXPECT_EQ(ErrorReportText({13, 0x0012, 0x0001}), "\r\nType mismatch in module LUMVAR   at address 0012:0001\r\n");
  EXPECT_EQ(ErrorReportText({5, 0xABCD, 0x00EF}),
            "\r\nIllegal function call in module LUMVAR   at address ABCD:00EF\r\n");
  // clang-format off
  const std::pair<int, std::string_view> texts[] = {
      {5, "Illegal function call"}, {13, "Type mismatch"},     {24, "Device timeout"},
      {25, "Device fault"},         {27, "Out of paper"},      {57, "Device I/O error"},
      {68, "Device unavailable"},   {70, "Permission denied"}, {71, "Disk not ready"},
      {72, "Disk-media error"},     {1, "Unprintable error"},  {255, "Unprintable error"},
  };
  // clang-format on
  for (const auto& [number, text] : texts) EXPECT_EQ(ErrorText(number), text) << number;
}

// A setting is shown as it was given, but a control character cannot reach
// the terminal as it is.
TEST(ConsoleTextsTest, SettingsAreShownEscaped) {
  // Quotes and backslashes are escaped as well, while bytes above 127, here a UTF-8 letter, pass
  // unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"2s", "2s"},       {"\t2", "\\t2"},    {"2\r\n", "2\\r\\n"}, {"\x1b[31m", "\\x1B[31m"},
      {"a\"b", "a\\\"b"}, {"a\\b", "a\\\\b"}, {"\x7f", "\\x7F"},    {"\xc3\xa9", "\xc3\xa9"},
  };
  for (const auto& [setting, shown] : cases) EXPECT_EQ(EscapedSetting(setting), shown);
}

}  // namespace
}  // namespace lumvar
