#include "barcode/bar_string_reader.h"

#include <vector>

#include "barcode/glyph_table.h"

namespace lumvar {
namespace {

// Each glyph as its two modules, left first.
std::vector<bool> ModulesOfBarString(std::string_view barString) {
  std::vector<bool> modules;
  modules.reserve(2 * barString.size());
  for (const char c : barString) {
    const auto glyph = static_cast<unsigned char>(c);
    modules.push_back(glyph == kFullBlock || glyph == kLeftHalf);
    modules.push_back(glyph == kFullBlock || glyph == kRightHalf);
  }
  return modules;
}

// The runs of equal modules: bar, space, bar, ... from the first bar.
std::vector<int> ElementWidths(const std::vector<bool>& modules) {
  std::size_t first = 0;
  while (first < modules.size() && !modules[first]) ++first;
  std::size_t last = modules.size();
  while (last > first && !modules[last - 1]) --last;
  std::vector<int> widths;
  for (std::size_t i = first; i < last; ++i) {
    if (i == first || modules[i] != modules[i - 1]) widths.push_back(0);
    ++widths.back();
  }
  return widths;
}

// A reader tells narrow from wide by a threshold between them, not by
// exact widths: a bar that a stray module has widened from two modules to
// three is still wide, while a narrow one widened to two becomes wide.
constexpr int kWidestElement = 3;

int ModulesOfElement(int width) { return width == 1 ? 1 : 2; }

// The character whose nine elements these are, or 0.
unsigned char CharacterOf(const std::vector<int>& widths, std::size_t start) {
  Modules modules{};
  int next = 0;
  for (std::size_t k = 0; k < kElementCount; ++k) {
    if (widths[start + k] > kWidestElement) return 0;
    for (int m = 0; m < ModulesOfElement(widths[start + k]); ++m) {
      if (next == kModuleCount) return 0;
      modules[next++] = (k % 2 == 0);
    }
  }
  if (next != kModuleCount) return 0;
  const GlyphForm odd = OddFormOf(modules);
  for (const GlyphEntry& entry : BuildGlyphTable())
    if (entry.oddForm == odd) return entry.character;
  return 0;
}

}  // namespace

std::optional<std::string> ReadBarString(std::string_view barString) {
  const std::vector<int> widths = ElementWidths(ModulesOfBarString(barString));
  std::string read;
  // Nine elements a character, then the gap to the next one, of any width.
  for (std::size_t at = 0; at < widths.size(); at += kElementCount + 1) {
    if (at + kElementCount > widths.size()) return std::nullopt;
    const unsigned char c = CharacterOf(widths, at);
    if (c == 0 || (read.empty() && c != '*')) return std::nullopt;
    read.push_back(static_cast<char>(c));
    // The first asterisk after the start is the stop: the quiet zone must
    // follow it, not more bars.
    if (c == '*' && read.size() > 1) {
      if (at + kElementCount != widths.size()) return std::nullopt;
      return read.substr(1, read.size() - 2);
    }
  }
  return std::nullopt;
}

}  // namespace lumvar
