#include "preview/picture/text_font.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/code_page_437.h"

namespace lumvar::preview {
namespace {

// Debian's fonts-urw-base35, a metric-compatible Courier, then
// fonts-dejavu-core.
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/local/share/fonts/DejaVuSansMono.ttf",
};
constexpr const char* kNoFont =
    "no monospaced font (Debian package fonts-urw-base35 or fonts-dejavu-core; or name one in "
    "LUMVAR_PREVIEW_FONT): the text is left out";

constexpr char16_t kDelete = 0x7F, kHouse = 0x2302;

// Why the face cannot draw the cells; empty when it can.
std::string ProblemOf(FT_Face face) {
  if (!FT_IS_SCALABLE(face)) return "is a bitmap font, not a scalable one";
  if (!FT_IS_FIXED_WIDTH(face)) return "is not a monospaced font";
  if (face->units_per_EM == 0) return "has no size";
  return {};
}

// The advance of a digit, in em.
double AdvanceOf(FT_Face face) {
  if (FT_Load_Char(face, '0', FT_LOAD_NO_SCALE) != 0)
    return face->max_advance_width / static_cast<double>(face->units_per_EM);
  return face->glyph->advance.x / static_cast<double>(face->units_per_EM);
}

// The face of one file, or why it cannot be used.
Result<TextFont> OpenFont(const char* path) {
  TextFont font;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return Failure{"FreeType cannot start"};
  font.library.reset(library);
  const std::string named = std::string("the font '") + path + "'";
  if (access(path, R_OK) != 0) return Failure{"cannot read " + named + ": " + std::strerror(errno)};
  FT_Face face = nullptr;
  if (FT_New_Face(library, path, 0, &face) != 0) return Failure{named + " is not a font that FreeType can read"};
  font.face.reset(face);
  if (const std::string problem = ProblemOf(face); !problem.empty()) return Failure{named + " " + problem};
  font.advance = AdvanceOf(face);
  if (!(font.advance > 0)) return Failure{named + " has glyphs without an advance"};
  font.family = face->family_name ? face->family_name : "";
  return font;
}

}  // namespace

Result<TextFont> LoadTextFont() {
  if (const char* chosen = std::getenv("LUMVAR_PREVIEW_FONT"); chosen && *chosen) {
    Result<TextFont> font = OpenFont(chosen);
    if (Failure* failure = std::get_if<Failure>(&font))
      failure->message += " (LUMVAR_PREVIEW_FONT): the text is left out";
    return font;
  }
  for (const char* path : kFontFiles)
    if (access(path, R_OK) == 0) return OpenFont(path);
  return Failure{kNoFont};
}

GlyphScale ScaleOf(const TextFont& font, const TextRun& run) { return {run.cellWidth / font.advance, run.em}; }

char16_t PrintedCharacter(unsigned char cp437) {
  // Code page 437 draws a house where ASCII has DEL.
  return cp437 == kDelete ? kHouse : UnicodeOfCp437(cp437);
}

std::string PrintedText(const std::string& cp437) {
  std::string utf8;
  for (const char c : cp437) AppendUtf8(PrintedCharacter(static_cast<unsigned char>(c)), utf8);
  return utf8;
}

}  // namespace lumvar::preview
