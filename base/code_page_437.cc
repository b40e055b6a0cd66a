#include "base/code_page_437.h"

#include <algorithm>

namespace lumvar {
namespace {

// Bytes 128 to 255.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
static_assert(kCp437High[219 - 128] == u'█' && kCp437High[221 - 128] == u'▌' && kCp437High[222 - 128] == u'▐');

// The length of the valid UTF-8 sequence at the start of bytes (0 if none)
// and its character: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t DecodeUtf8(std::string_view bytes, char32_t& code) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8Of(char32_t code, std::string& out) {
  if (code < 0x10000) {
    AppendUtf8(static_cast<char16_t>(code), out);
    return;
  }
  out.push_back(static_cast<char>(0xF0 | (code >> 18)));
  out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

bool IsNoCharacter(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || (code >= 0xE000 && code <= 0xF8FF) || code == 0xFFFD ||
         (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
}

}  // namespace

void AppendUtf8(char16_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
    return;
  }
  if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

int Cp437OfUnicode(char32_t code) {
  if (code < 128) return static_cast<int>(code);
  for (int i = 0; i < 128; ++i)
    if (kCp437High[i] == code) return 128 + i;
  return -1;
}

char16_t UnicodeOfCp437(unsigned char byte) { return byte < 128 ? char16_t{byte} : kCp437High[byte - 128]; }

std::string TranslateToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 3);
  for (const char c : cp437) AppendUtf8(UnicodeOfCp437(static_cast<unsigned char>(c)), out);
  return out;
}

std::vector<TypedCharacter> SplitTypedText(std::string_view typed, TypedEncoding encoding) {
  std::vector<TypedCharacter> characters;
  characters.reserve(typed.size());
  for (std::size_t at = 0; at < typed.size();) {
    TypedCharacter c{at, 1, static_cast<unsigned char>(typed[at]), false};
    char32_t code = 0;
    if (encoding == TypedEncoding::kUtf8 && c.printed >= 0x80) {
      if (const std::size_t length = DecodeUtf8(typed.substr(at), code)) {
        c.length = length;
        // A valid sequence of two bytes or more is a character past ASCII.
        const int byte = Cp437OfUnicode(code);
        c.missing = byte < 0;
        c.printed = static_cast<unsigned char>(c.missing ? kMissingCharacter : byte);
      }
    }
    characters.push_back(c);
    at += c.length;
  }
  return characters;
}

std::string PrintedBytesOfTyped(std::string_view typed, TypedEncoding encoding) {
  const bool ascii =
      std::all_of(typed.begin(), typed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (encoding == TypedEncoding::kBytes || ascii) return std::string(typed);
  std::string printed;
  printed.reserve(typed.size());
  for (const TypedCharacter& c : SplitTypedText(typed, encoding)) printed.push_back(static_cast<char>(c.printed));
  return printed;
}

std::string Utf8OfCodePageText(std::string_view text, CharacterDecoder decode) {
  std::string utf8;
  utf8.reserve(text.size() * 2);
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    char32_t code = 0;
    const std::size_t length = byte < 0x80 ? 0 : decode(text.substr(at), code);
    if (length == 0 || length > text.size() - at || IsNoCharacter(code)) {
      utf8.push_back(static_cast<char>(byte));
      ++at;
      continue;
    }
    AppendUtf8Of(code, utf8);
    at += length;
  }
  return utf8;
}

}  // namespace lumvar
