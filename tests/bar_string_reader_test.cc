#include "barcode/bar_string_reader.h"

#include <gtest/gtest.h>

#include "barcode/bar_string.h"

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

// A character outside Code 39 draws nothing but keeps its position: at an
// odd position it only widens a gap, at an even one it leaves a stray bar
// that spoils the next character.
TEST(BarStringReaderTest, CharactersWithoutBars) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"A!B", "AB"},        {"BIN_07", "BIN07"},    {"A_", "A"}, {"a", std::nullopt}, {"!A", std::nullopt},
      {"_A", std::nullopt}, {"AB_C", std::nullopt},
  };
  for (const auto& [text, read] : cases) EXPECT_EQ(Read(text), read) << text;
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
