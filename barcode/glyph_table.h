// The Code 39 glyph table: every character of the symbol drawn with the four
// block glyphs of code page 437, two modules per glyph.
#pragma once

#include <array>
#include <string_view>

namespace lumvar {

// One glyph draws two modules, left module first.
inline constexpr unsigned char kFullBlock = 219;  // bar, bar
inline constexpr unsigned char kLeftHalf = 221;   // bar, space
inline constexpr unsigned char kRightHalf = 222;  // space, bar
inline constexpr unsigned char kBlank = 32;       // space, space

inline constexpr int kElementCount = 9;
inline constexpr int kModuleCount = 12;  // narrow = 1 module, wide = 2
inline constexpr int kFormLength = 6;
inline constexpr int kGlyphTableSize = 44;

using Modules = std::array<bool, kModuleCount>;  // true = bar
using GlyphForm = std::array<unsigned char, kFormLength>;

struct GlyphEntry {
  unsigned char character;
  // For a character that begins on a glyph boundary.
  GlyphForm oddForm;
  // For a character that begins in the right half of a glyph: without its
  // first module (the joining glyph draws it) and with the gap after it.
  GlyphForm evenForm;
};

using GlyphTable = std::array<GlyphEntry, kGlyphTableSize>;

constexpr unsigned char GlyphOf(bool left, bool right) {
  if (left) return right ? kFullBlock : kLeftHalf;
  return right ? kRightHalf : kBlank;
}

// Nine elements from the first bar, 'n' narrow or 'w' wide, alternately bar
// and space. Returns all spaces for a pattern that is not 12 modules wide.
constexpr Modules ModulesOf(std::string_view elements) {
  Modules modules{};
  int next = 0;
  for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
    const int width = elements[i] == 'w' ? 2 : 1;
    for (int k = 0; k < width; ++k) {
      if (next == kModuleCount) return Modules{};
      modules[next++] = (i % 2 == 0);
    }
  }
  return next == kModuleCount ? modules : Modules{};
}

constexpr GlyphForm OddFormOf(const Modules& m) {
  GlyphForm form{};
  for (std::size_t k = 0; k < form.size(); ++k) form[k] = GlyphOf(m[2 * k], m[2 * k + 1]);
  return form;
}

constexpr GlyphForm EvenFormOf(const Modules& m) {
  GlyphForm form{};
  for (int k = 0; k < kFormLength; ++k) {
    const bool right = 2 * k + 2 < kModuleCount && m[2 * k + 2];  // module 13 is the gap
    form[k] = GlyphOf(m[2 * k + 1], right);
  }
  return form;
}

constexpr GlyphEntry MakeEntry(char character, std::string_view elements) {
  const Modules m = ModulesOf(elements);
  return {static_cast<unsigned char>(character), OddFormOf(m), EvenFormOf(m)};
}

// Element widths of ISO/IEC 16388, in the program's table order.
inline constexpr GlyphTable kGlyphTable = {{
    MakeEntry('1', "wnnwnnnnw"), MakeEntry('2', "nnwwnnnnw"), MakeEntry('3', "wnwwnnnnn"), MakeEntry('4', "nnnwwnnnw"),
    MakeEntry('5', "wnnwwnnnn"), MakeEntry('6', "nnwwwnnnn"), MakeEntry('7', "nnnwnnwnw"), MakeEntry('8', "wnnwnnwnn"),
    MakeEntry('9', "nnwwnnwnn"), MakeEntry('0', "nnnwwnwnn"), MakeEntry('A', "wnnnnwnnw"), MakeEntry('B', "nnwnnwnnw"),
    MakeEntry('C', "wnwnnwnnn"), MakeEntry('D', "nnnnwwnnw"), MakeEntry('E', "wnnnwwnnn"), MakeEntry('F', "nnwnwwnnn"),
    MakeEntry('G', "nnnnnwwnw"), MakeEntry('H', "wnnnnwwnn"), MakeEntry('I', "nnwnnwwnn"), MakeEntry('J', "nnnnwwwnn"),
    MakeEntry('K', "wnnnnnnww"), MakeEntry('L', "nnwnnnnww"), MakeEntry('M', "wnwnnnnwn"), MakeEntry('N', "nnnnwnnww"),
    MakeEntry('O', "wnnnwnnwn"), MakeEntry('P', "nnwnwnnwn"), MakeEntry('Q', "nnnnnnwww"), MakeEntry('R', "wnnnnnwwn"),
    MakeEntry('S', "nnwnnnwwn"), MakeEntry('T', "nnnnwnwwn"), MakeEntry('U', "wwnnnnnnw"), MakeEntry('V', "nwwnnnnnw"),
    MakeEntry('W', "wwwnnnnnn"), MakeEntry('X', "nwnnwnnnw"), MakeEntry('Y', "wwnnwnnnn"), MakeEntry('Z', "nwwnwnnnn"),
    MakeEntry('-', "nwnnnnwnw"), MakeEntry('.', "wwnnnnwnn"), MakeEntry(' ', "nwwnnnwnn"), MakeEntry('*', "nwnnwnwnn"),
    MakeEntry('$', "nwnwnwnnn"), MakeEntry('/', "nwnwnnnwn"), MakeEntry('+', "nwnnnwnwn"), MakeEntry('%', "nnnwnwnwn"),
}};

// The table is a constant of the program, complete before its first use;
// this gives access to its entries in table order.
const GlyphTable& BuildGlyphTable();

}  // namespace lumvar
