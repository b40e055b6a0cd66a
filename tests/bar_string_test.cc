#include "barcode/bar_string.h"

#include <gtest/gtest.h>

#include "barcode/bar_string_reader.h"

#include <random>

namespace lumvar {
namespace {

std::string Form(unsigned char c, bool odd) {
  for (const GlyphEntry& e : BuildGlyphTable())
    if (e.character == c) {
      const GlyphForm& f = odd ? e.oddForm : e.evenForm;
      return std::string(f.begin(), f.end());
    }
  ADD_FAILURE() << "no entry for " << c;
  return {};
}
std::string Odd(unsigned char c) { return Form(c, true); }
std::string Even(unsigned char c) { return Form(c, false); }
const std::string kJoin = "\xDE";

std::string Glyphs(std::initializer_list<int> codes) {
  std::string s;
  for (const int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

TEST(BuildBarStringTest, Layouts) {
  struct Layout {
    std::string text;
    std::string barString;
  };
  // clang-format off
  const Layout cases[] = {
      {"", Glyphs({221, 222, 222, 221, 219, 222, 222, 32, 221, 219, 222, 221, 221})},
      {"1", Glyphs({221, 222, 222, 221, 219, 222, 222, 221, 221, 222, 222, 222, 221, 221, 222, 222, 221, 219,
                    222})},
      {"AB", Glyphs({221, 222, 222, 221, 219, 222, 222, 221, 221, 221, 222, 222, 221, 221, 219, 222, 32, 221,
                     219, 222, 32, 221, 219, 222, 221, 221})},
      {"ABC", Odd('*') + kJoin + Even('A') + Odd('B') + kJoin + Even('C') + Odd('*')},
      {"A!B", Odd('*') + kJoin + Even('A') + kJoin + Even('B') + Odd('*')},
      {"!A", Odd('*') + kJoin + Odd('A') + kJoin + Even('*')},
      {"a", Odd('*') + kJoin + Odd('*')},
      {"A B", Odd('*') + kJoin + Even('A') + Odd(' ') + kJoin + Even('B') + Odd('*')},
      {"**", Odd('*') + kJoin + Even('*') + Odd('*') + kJoin + Even('*')},
  };
  // clang-format on
  for (const Layout& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    const BarCode code = BuildBarString(c.text);
    EXPECT_EQ(code.codeText, "*" + c.text + "*");
    EXPECT_EQ(code.barString, c.barString);
  }
  EXPECT_EQ(BuildBarString("ABC").barString.size(), 32u);
  EXPECT_EQ(BuildBarString("A!B").barString.size(), 26u);
  EXPECT_EQ(BuildBarString("!A").barString.size(), 20u);
}

TEST(BuildBarStringTest, EndsAsTheParityOfTheCodeTextSays) {
  for (const std::string text : {"", "1", "AB", "XYZ", "HELLO", "!"}) {
    const std::string bars = BuildBarString(text).barString;
    const bool oddLength = (text.size() + 2) % 2 == 1;
    EXPECT_EQ(bars.substr(0, 7), Odd('*') + kJoin) << text;
    EXPECT_EQ(bars.substr(bars.size() - 6), oddLength ? Odd('*') : Even('*')) << text;
    EXPECT_EQ(static_cast<unsigned char>(bars.back()), oddLength ? 222 : 221) << text;
  }
}

// 6M + floor(L/2) for any bytes, with only the four glyphs in the result.
TEST(BuildBarStringTest, LengthFormulaHoldsForAnyBytes) {
  const std::string inTable = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
  std::mt19937 random(99);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 60, '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    const BarCode code = BuildBarString(text);
    const std::size_t length = text.size() + 2;
    std::size_t matched = 2;
    for (const char c : text) matched += inTable.find(c) != std::string::npos ? 1 : 0;
    ASSERT_EQ(code.barString.size(), 6 * matched + length / 2) << round;
    ASSERT_EQ(code.barString.find_first_not_of(std::string("\xDB\xDD\xDE ")), std::string::npos);
  }
  const std::string huge(100000, 'a');
  EXPECT_EQ(BuildBarString(huge).barString.size(), 12 + 100002 / 2);
}

// The modulo 43 check character: the values 0 to 42 in the order 0-9, A-Z,
// "-", ".", " ", "$", "/", "+", "%", summed. A byte outside Code 39 draws
// no bars, so no reader counts it. The Code 39 texts' check characters
// are those that zint's Code 39 with a check digit encodes.
TEST(CheckCharacterTest, SumOfValuesModulo43) {
  const std::pair<std::string_view, char> cases[] = {
      {"HELLO", 'B'}, {"CODE39", 'W'}, {"%", '%'}, {"Z", 'Z'},         {"-.", 'U'}, {"$/+%", 'X'},
      {"9K", 'T'},    {" A", '5'},     {"", '0'},  {"WIKIPEDIA", '$'}, {"aA", 'A'}, {"A\x81", 'A'},
  };
  for (const auto& [text, check] : cases) EXPECT_EQ(CheckCharacter(text), check) << text;
}

// The check character stands inside the stop character, in the bars and
// on the text line, and a reader reads it as the text's last character.
TEST(CheckCharacterTest, InsideTheStopCharacter) {
  const BarCode checked = BuildCheckedBarString("HELLO");
  EXPECT_EQ(checked.codeText, "*HELLOB*");
  EXPECT_EQ(checked.barString, BuildBarString("HELLOB").barString);
  EXPECT_EQ(ReadBarString(checked.barString), "HELLOB");
}

}  // namespace
}  // namespace lumvar
