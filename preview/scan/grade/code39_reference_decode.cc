#include "preview/scan/grade/code39_reference_decode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>

#include "barcode/glyph_table.h"

namespace lumvar::grade {
namespace {

constexpr int kCharacterElements = kElementCount + 1;  // with the gap after it
constexpr int kWideElements = 3;

struct CharacterReading {
  std::array<bool, kElementCount> wide{};
  double threshold = 0;  // RT
  double narrowMean = 0, wideMean = 0;
};

// The character table's own patterns, looked up by their modules.
std::optional<unsigned char> CharacterOf(const std::array<bool, kElementCount>& wide) {
  std::string pattern;
  for (const bool w : wide) pattern += w ? 'w' : 'n';
  const GlyphForm form = OddFormOf(ModulesOf(pattern));
  for (const GlyphEntry& entry : kGlyphTable)
    if (entry.oddForm == form) return entry.character;
  return std::nullopt;
}

// RT halfway between the mean of the six narrowest and of the three widest.
CharacterReading ReadCharacter(const double* widths) {
  std::array<double, kElementCount> sorted{};
  std::copy(widths, widths + kElementCount, sorted.begin());
  std::sort(sorted.begin(), sorted.end());
  CharacterReading reading;
  for (int i = 0; i < kElementCount; ++i)
    (i < kElementCount - kWideElements ? reading.narrowMean : reading.wideMean) += sorted[i];
  reading.narrowMean /= kElementCount - kWideElements;
  reading.wideMean /= kWideElements;
  reading.threshold = (reading.narrowMean + reading.wideMean) / 2;
  for (int i = 0; i < kElementCount; ++i) reading.wide[i] = widths[i] > reading.threshold;
  return reading;
}

// The least margin of elements, over a perfect element's, against a
// threshold halfway between the means of their narrow and wide widths.
double MarginOf(const std::vector<double>& narrow, const std::vector<double>& wide) {
  if (narrow.empty() || wide.empty()) return std::numeric_limits<double>::infinity();
  double narrowMean = 0, wideMean = 0;
  for (const double w : narrow) narrowMean += w;
  for (const double w : wide) wideMean += w;
  narrowMean /= static_cast<double>(narrow.size());
  wideMean /= static_cast<double>(wide.size());
  const double threshold = (narrowMean + wideMean) / 2;
  const double perfect = threshold - narrowMean;
  if (perfect <= 0) return 0;
  double least = perfect;
  for (const double w : narrow) least = std::min(least, threshold - w);
  for (const double w : wide) least = std::min(least, w - threshold);
  return least / perfect;
}

Code39Decode DecodeForwards(const std::vector<double>& widths) {
  Code39Decode result;
  const int count = static_cast<int>(widths.size());
  if (count < 2 * kCharacterElements - 1 || (count + 1) % kCharacterElements != 0) return result;
  const int characters = (count + 1) / kCharacterElements;
  double pooled = std::numeric_limits<double>::infinity();
  std::vector<double> narrowBars, wideBars, narrowSpaces, wideSpaces, allNarrow, allWide;
  std::string text;
  for (int c = 0; c < characters; ++c) {
    const double* element = widths.data() + static_cast<std::ptrdiff_t>(c) * kCharacterElements;
    const CharacterReading reading = ReadCharacter(element);
    const std::optional<unsigned char> character = CharacterOf(reading.wide);
    if (!character) return result;
    const bool delimiter = c == 0 || c == characters - 1;
    if ((*character == '*') != delimiter) return result;
    if (!delimiter) text += static_cast<char>(*character);
    std::vector<double> narrow, wide;
    for (int i = 0; i < kElementCount; ++i) {
      (reading.wide[i] ? wide : narrow).push_back(element[i]);
      (reading.wide[i] ? allWide : allNarrow).push_back(element[i]);
      auto& apart =
          i % 2 == 0 ? (reading.wide[i] ? wideBars : narrowBars) : (reading.wide[i] ? wideSpaces : narrowSpaces);
      apart.push_back(element[i]);
    }
    pooled = std::min(pooled, MarginOf(narrow, wide));
  }
  result.decodes = true;
  result.text = text;
  for (const double w : allNarrow) result.narrowWidth += w / static_cast<double>(allNarrow.size());
  for (const double w : allWide) result.wideWidth += w / static_cast<double>(allWide.size());
  result.decodability = pooled;
  // Only the four characters $ / + % have no wide bar; their bars are then
  // judged against the spaces' threshold alone.
  const double bars = wideBars.empty() ? MarginOf(narrowBars, wideSpaces) : MarginOf(narrowBars, wideBars);
  result.decodabilityApart = std::min(bars, MarginOf(narrowSpaces, wideSpaces));
  return result;
}

}  // namespace

unsigned char ReadCode39Character(const double* widths) { return CharacterOf(ReadCharacter(widths).wide).value_or(0); }

Code39Decode DecodeCode39(const std::vector<double>& elementWidths) {
  Code39Decode forwards = DecodeForwards(elementWidths);
  if (forwards.decodes) return forwards;
  return DecodeForwards(std::vector<double>(elementWidths.rbegin(), elementWidths.rend()));
}

}  // namespace lumvar::grade
