#include "barcode/bar_string_reader.h"

#include <gtest/gtest.h>

#include "barcode/bar_string.h"
#include "barcode/glyph_table.h"

namespace lumvar {
namespace {

std::optional<std::string> Read(const std::string& text) { return ReadBarString(BuildBarString(text).barString); }

// Every character of Code 39, at odd and at even positions, reads back.
TEST(BarStringReaderTest, EveryCharacterReadsBack) {
  const std::string all = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  for (const char c : all) {
    SCOPED_TRACE(std::string(1, c));
    EXPECT_EQ(Read(std::string(1, c)), std::string(1, c));
    EXPECT_EQ(Read(std::string("X") + c + "Y"), std::string("X") + c + "Y");
  }
  EXPECT_EQ(Read(all), all);
  EXPECT_EQ(Read(""), "");
  // The banner's bar code, as the builder makes it.
  EXPECT_EQ(Read("FEDRU"), "FEDRU");
}

// A character outside Code 39 draws nothing but keeps its position. At an
// odd position it only widens a gap. At an even one it leaves the joining
// glyph's bar, one module, against the next character's first bar: a wide
// bar stays wide and the character reads, a narrow one turns wide and the
// symbol reads as nothing. (zbarimg reads each of these so too.)
TEST(BarStringReaderTest, CharactersWithoutBars) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"A!B", "AB"},           {"BIN_07", "BIN07"},   {"A_", "A"},           {"X_Y", "XY"},
      {"_HELLO", "HELLO"},     {"_A", "A"},           {"!A", "A"},           {"AB_C", "ABC"},
      {"_X", std::nullopt},    {"_9", std::nullopt},  {"A__", std::nullopt}, {"A__B", std::nullopt},
      {"A___B", std::nullopt}, {"__A", std::nullopt}, {"a", std::nullopt},   {"AB_", std::nullopt},
  };
  for (const auto& [text, read] : cases) EXPECT_EQ(Read(text), read) << text;
}

// The rule for every character after a skipped one at an even position.
TEST(BarStringReaderTest, AfterASkippedCharacterTheFirstBarDecides) {
  for (const GlyphEntry& entry : BuildGlyphTable()) {
    if (entry.character == '*') continue;
    const std::string c(1, static_cast<char>(entry.character));
    const bool startsWide = entry.oddForm[0] == kFullBlock;
    EXPECT_EQ(Read("_" + c), startsWide ? std::optional<std::string>(c) : std::nullopt) << c;
    EXPECT_EQ(Read("A_" + c), "A" + c) << c;
  }
}

// The first asterisk after the start is the stop: bars after it are no
// quiet zone, and no reader reads the symbol.
TEST(BarStringReaderTest, AnAsteriskInsideEndsTheSymbol) {
  for (const std::string text : {"A*B", "*", "**", "A*", "*A"}) EXPECT_EQ(Read(text), std::nullopt) << text;
}

TEST(BarStringReaderTest, WhatIsNoCode39) {
  const std::string glyphs[] = {
      "",
      "\xDB\xDB\xDB",                                          // a bar three modules wide
      BuildBarString("A").barString.substr(0, 10),             // cut off
      "\xDD\xDE\xDE\xDD\xDB\xDE\xDE\xDD\xDD\xDE\xDE\xDD\xDB",  // no stop character
  };
  for (const std::string& g : glyphs) EXPECT_EQ(ReadBarString(g), std::nullopt);
}

}  // namespace
}  // namespace lumvar
