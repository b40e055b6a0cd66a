#include "barcode/bar_string.h"

namespace lumvar {

namespace {

// Appends the entry's odd form for an odd position, its even form otherwise.
void AppendForm(const GlyphEntry& entry, std::size_t position, std::string& barString) {
  const GlyphForm& form = position % 2 == 1 ? entry.oddForm : entry.evenForm;
  barString.append(form.begin(), form.end());
}

}  // namespace

BarCode BuildBarString(std::string_view text) {
  const GlyphTable& table = BuildGlyphTable();
  BarCode code;
  code.codeText.reserve(text.size() + 2);
  code.codeText.append(1, '*').append(text).append(1, '*');
  const std::size_t length = code.codeText.size();
  code.barString.reserve(6 * length + length / 2);
  for (std::size_t position = 1; position <= length; ++position) {
    const auto c = static_cast<unsigned char>(code.codeText[position - 1]);
    for (const GlyphEntry& entry : table)
      if (entry.character == c) AppendForm(entry, position, code.barString);
    if (position % 2 == 1 && position != length) code.barString.push_back(static_cast<char>(kJoiningGlyph));
  }
  return code;
}

char CheckCharacter(std::string_view text) {
  std::size_t sum = 0;
  for (const char c : text)
    if (const std::size_t value = kCheckValueOrder.find(c); value != std::string_view::npos) sum += value;
  return kCheckValueOrder[sum % kCheckValueOrder.size()];
}

BarCode BuildCheckedBarString(std::string_view text) {
  std::string checked(text);
  checked.push_back(CheckCharacter(text));
  return BuildBarString(checked);
}

}  // namespace lumvar
