/*
 * Checks the glyph table against references written out here: the order of its characters, both
 * forms of seven chosen entries, and the odd form of every entry. The last check turns glyphs into
 * modules, modules into run widths and widths into a string of n and w, then compares that with a
 * string built separately from bar and space patterns. Even forms are compared only for the seven
 * chosen entries.
 */
#include "barcode/glyph_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumvar {
namespace {

// A form read back as modules, true for a bar.
std::vector<bool> ModulesOf(const GlyphForm& form) {
  // Each glyph gives two modules, left half first: a full block followed by a right half reads as
  // bar, bar, space, bar.
  std::vector<bool> modules;
  for (const unsigned char g : form) {
    modules.push_back(g == kFullBlock || g == kLeftHalf);
    modules.push_back(g == kFullBlock || g == kRightHalf);
  }
  return modules;
}

std::vector<int> RunWidths(const std::vector<bool>& modules) {
  std::vector<int> widths;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    // The first module opens a run without looking back, which keeps modules[i - 1] in range.
    // Widths alone don't tell bars from spaces.
    if (i == 0 || modules[i] != modules[i - 1]) widths.push_back(0);
    ++widths.back();
  }
  return widths;
}

// The ISO/IEC 16388 character table in its usual bar/space form: which of
// the five bars and which of the four spaces are wide.
std::string ReferenceElements(unsigned char c) {
  static const char* const kBars[] = {"00110", "10001", "01001", "11000", "00101",
                                      "10100", "01100", "00011", "10010", "01010"};
  const std::string digits = "0123456789";
  const std::string groups[] = {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ-. *"};
  const char* const groupSpaces[] = {"0010", "0001", "1000"};
  std::string bars = "00000", spaces;
  if (digits.find(c) != std::string::npos) {
    bars = kBars[c - '0'];
    spaces = "0100";
  }
  for (int g = 0; g < 3; ++g)
    if (const std::size_t i = groups[g].find(static_cast<char>(c)); i != std::string::npos) {
      // Each group starts at the pattern of digit 1 and ends at that of 0: A has index 0 and takes
      // kBars[1], J has index 9 and takes kBars[0].
      bars = kBars[(i + 1) % 10];
      spaces = groupSpaces[g];
    }
  // These four keep the all-narrow bars set above; their three wide elements are all spaces.
  if (c == '$') spaces = "1110";
  if (c == '/') spaces = "1101";
  if (c == '+') spaces = "1011";
  if (c == '%') spaces = "0111";
  std::string elements;
  // Even places are bars and odd ones spaces: for '1', bars 10001 and spaces 0100 interleave to
  // wnnwnnnnw.
  for (int i = 0; i < 9; ++i) elements.push_back((i % 2 ? spaces[i / 2] : bars[i / 2]) == '1' ? 'w' : 'n');
  return elements;
}

TEST(GlyphTableTest, TableOrder) {
  const std::string order = "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
  const GlyphTable& table = BuildGlyphTable();
  ASSERT_EQ(order.size(), table.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(table[i].character, order[i]) << "entry " << i + 1;
}

TEST(GlyphTableTest, TellingEntries) {
  struct Telling {
    // Counted from 1, as in the order string above, hence the - 1 at the lookup.
    int entry;
    GlyphForm odd, even;
  };
  // clang-format off
  const Telling cases[] = {
      {1, {219, 222, 32, 221, 221, 219}, {221, 221, 222, 222, 222, 221}},
      {10, {221, 221, 222, 221, 219, 222}, {222, 32, 219, 222, 221, 221}},
      {11, {219, 222, 222, 32, 221, 219}, {221, 221, 221, 222, 222, 221}},
      {33, {219, 32, 219, 222, 222, 222}, {221, 222, 221, 221, 221, 221}},
      {39, {221, 222, 221, 221, 219, 222}, {32, 219, 222, 222, 221, 221}},
      {40, {221, 222, 222, 221, 219, 222}, {32, 221, 219, 222, 221, 221}},
      {44, {221, 221, 222, 32, 221, 222}, {222, 32, 221, 222, 32, 221}},
  };
  // clang-format on
  for (const Telling& c : cases) {
    const GlyphEntry& e = BuildGlyphTable()[static_cast<std::size_t>(c.entry - 1)];
    EXPECT_EQ(e.oddForm, c.odd) << "entry " << c.entry;
    EXPECT_EQ(e.evenForm, c.even) << "entry " << c.entry;
  }
}

TEST(GlyphTableTest, EveryOddFormDecodesToItsCharactersElements) {
  for (const GlyphEntry& e : BuildGlyphTable()) {
    SCOPED_TRACE(std::string("character ") + static_cast<char>(e.character));
    const std::vector<int> widths = RunWidths(ModulesOf(e.oddForm));
    ASSERT_EQ(widths.size(), 9u);
    std::string elements;
    // A run of three or more modules becomes '?', which no reference string contains, so it cannot
    // pass as wide.
    for (const int w : widths) elements.push_back(w == 1 ? 'n' : w == 2 ? 'w' : '?');
    EXPECT_EQ(std::count(elements.begin(), elements.end(), 'w'), 3);
    EXPECT_EQ(elements, ReferenceElements(e.character));
    // Needed because a form with bars and spaces swapped would have the same run widths.
    EXPECT_TRUE(e.oddForm[0] == kFullBlock || e.oddForm[0] == kLeftHalf);
  }
}

}  // namespace
}  // namespace lumvar
