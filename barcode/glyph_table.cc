#include "barcode/glyph_table.h"

namespace lumvar {
namespace {

constexpr bool IsGlyph(unsigned char g) { return g == kFullBlock || g == kLeftHalf || g == kRightHalf || g == kBlank; }

// A form read back as modules: (left, right) of each glyph.
constexpr bool ModuleOfForm(const GlyphForm& form, int index) {
  const unsigned char g = form[index / 2];
  const bool left = g == kFullBlock || g == kLeftHalf;
  const bool right = g == kFullBlock || g == kRightHalf;
  return index % 2 == 0 ? left : right;
}

// Five bars and four spaces, each one or two modules, exactly three wide.
constexpr bool IsCode39Character(const GlyphForm& odd) {
  int runs = 0, wide = 0, width = 0;
  for (int i = 0; i < kModuleCount; ++i) {
    ++width;
    const bool last = i + 1 == kModuleCount;
    if (last || ModuleOfForm(odd, i) != ModuleOfForm(odd, i + 1)) {
      if (width > 2) return false;
      if (width == 2) ++wide;
      ++runs;
      width = 0;
    }
  }
  return runs == kElementCount && wide == 3 && ModuleOfForm(odd, 0);
}

constexpr bool EntryHoldsInvariants(const GlyphEntry& e) {
  for (int k = 0; k < kFormLength; ++k)
    if (!IsGlyph(e.oddForm[k]) || !IsGlyph(e.evenForm[k])) return false;
  // The even form carries the odd form's modules 2 to 11, then the gap.
  for (int i = 1; i < kModuleCount - 1; ++i)
    if (ModuleOfForm(e.evenForm, i - 1) != ModuleOfForm(e.oddForm, i)) return false;
  return IsCode39Character(e.oddForm) && (e.oddForm[0] == kFullBlock || e.oddForm[0] == kLeftHalf) &&
         (e.oddForm[5] == kFullBlock || e.oddForm[5] == kRightHalf) && e.evenForm[5] == kLeftHalf;
}

constexpr bool AllEntriesHoldInvariants() {
  for (const GlyphEntry& e : kGlyphTable)
    if (!EntryHoldsInvariants(e)) return false;
  return true;
}

constexpr bool NoTwoEntriesShare() {
  for (int i = 0; i < kGlyphTableSize; ++i)
    for (int j = i + 1; j < kGlyphTableSize; ++j) {
      const GlyphEntry& a = kGlyphTable[i];
      const GlyphEntry& b = kGlyphTable[j];
      if (a.character == b.character || a.oddForm == b.oddForm || a.evenForm == b.evenForm) return false;
    }
  return true;
}

static_assert(kGlyphTable.size() == 44);
static_assert(AllEntriesHoldInvariants(), "every entry draws a Code 39 character");
static_assert(NoTwoEntriesShare(), "characters and forms are distinct");
static_assert(kGlyphTable[0].oddForm == GlyphForm{219, 222, 32, 221, 221, 219});
static_assert(kGlyphTable[0].evenForm == GlyphForm{221, 221, 222, 222, 222, 221});
static_assert(kGlyphTable[39].character == '*');

}  // namespace

const GlyphTable& BuildGlyphTable() { return kGlyphTable; }

}  // namespace lumvar
