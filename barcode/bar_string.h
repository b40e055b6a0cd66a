// Lays out the Code 39 symbol of a text as a string of block glyphs.
#pragma once

#include <string>
#include <string_view>

#include "barcode/glyph_table.h"

namespace lumvar {

// Between the characters of each odd/even pair: the gap after the first
// character, then the first bar of the second.
inline constexpr unsigned char kJoiningGlyph = kRightHalf;

struct BarCode {
  std::string codeText;   // "*" text "*"
  std::string barString;  // glyph bytes 219, 221, 222 and 32 only
};

// Never fails: a byte outside the table draws nothing but keeps its position.
BarCode BuildBarString(std::string_view text);

// The 43 characters of Code 39 in the order of their values, 0 to 42.
inline constexpr std::string_view kCheckValueOrder = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// The modulo 43 check character of a text: its characters' values summed,
// modulo 43. A byte that is no Code 39 character draws no bars, so a
// reader never sees it: it adds nothing.
char CheckCharacter(std::string_view text);

// The text with its check character after it, inside the stop character.
BarCode BuildCheckedBarString(std::string_view text);

}  // namespace lumvar
