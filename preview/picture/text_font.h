// The monospaced font of the text cells, read straight from its file with
// FreeType: fontconfig's start would cost more than the whole preview.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

#include "preview/layout/page_layout.h"
#include "preview/model/failure.h"

namespace lumvar::preview {

// Type is sized in points, 72 to the inch; PDF and SVG measure in them too.
inline constexpr double kPointsPerInch = 72;

struct FreeTypeDone {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

struct TextFont {
  std::unique_ptr<FT_LibraryRec_, FreeTypeDone> library;  // goes after the face
  std::unique_ptr<FT_FaceRec_, FreeTypeDone> face;        // null: the text is left out
  double advance = 0;                                     // of every glyph, in em
  std::string family;                                     // as the font names itself
};

// A glyph's size in inches: as wide as makes its advance the cell's width.
struct GlyphScale {
  double emWidth = 0, emHeight = 0;
};

// A Courier-metric font: Nimbus Mono PS (fonts-urw-base35), else DejaVu
// Sans Mono; LUMVAR_PREVIEW_FONT names another file. Why there is none, when
// none can be used.
Result<TextFont> LoadTextFont();

GlyphScale ScaleOf(const TextFont& font, const TextRun& run);

// The character that a code page 437 byte prints, for every writer alike.
char16_t PrintedCharacter(unsigned char cp437);

// A run's text in UTF-8, character by character as PrintedCharacter says.
std::string PrintedText(const std::string& cp437);

}  // namespace lumvar::preview
