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

}  // namespace lumvar
