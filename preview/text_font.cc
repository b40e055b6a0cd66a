#include "preview/text_font.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "preview/printed_page.h"

namespace lumvar::preview {
namespace {

// Debian's fonts-dejavu-core.
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/local/share/fonts/DejaVuSansMono.ttf",
};

}  // namespace

TextFont LoadMonospacedFont() {
  TextFont font;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return font;
  font.library.reset(library);
  const char* chosen = std::getenv("LUMVAR_PREVIEW_FONT");
  for (const char* path : kFontFiles) {
    if (chosen && *chosen) path = chosen;
    FT_Face face = nullptr;
    if (access(path, R_OK) == 0 && FT_New_Face(library, path, 0, &face) == 0) {
      font.face.reset(face);
      font.path = path;
      break;
    }
    if (chosen && *chosen) break;
  }
  return font;
}

GlyphScale ScaleForCell(const TextFont& font, double cellWidth) {
  const FT_Face face = font.face.get();
  const double units = face->units_per_EM;
  const double advance = face->max_advance_width / units;
  const double ascent = face->ascender / units, descent = -face->descender / units;
  GlyphScale scale;
  scale.emWidth = cellWidth / advance;
  scale.emHeight = std::min(scale.emWidth, kCellHeight / (ascent + descent));
  scale.baseline = (kCellHeight - (ascent + descent) * scale.emHeight) / 2 + ascent * scale.emHeight;
  return scale;
}

}  // namespace lumvar::preview
