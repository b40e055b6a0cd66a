// The monospaced font of the text cells, read straight from its file with
// FreeType: fontconfig's start would cost more than the whole preview.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

namespace lumvar::preview {

struct FreeTypeDone {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

struct TextFont {
  std::unique_ptr<FT_LibraryRec_, FreeTypeDone> library;  // goes after the face
  std::unique_ptr<FT_FaceRec_, FreeTypeDone> face;
  std::string path;
};

// How a glyph fills a cell: as wide as the cell, as tall as fits in it.
struct GlyphScale {
  double emWidth = 0, emHeight = 0;  // inches
  double baseline = 0;               // below the cell's top
};

// face is null when no font file is there. LUMVAR_PREVIEW_FONT names
// another file.
TextFont LoadMonospacedFont();

GlyphScale ScaleForCell(const TextFont& font, double cellWidth);

}  // namespace lumvar::preview
