#include "base/code_page_437.h"

#include <gtest/gtest.h>

namespace lumvar {
namespace {

constexpr TypedEncoding kUtf8 = TypedEncoding::kUtf8;
constexpr TypedEncoding kBytes = TypedEncoding::kBytes;

// What the printer is sent for a typed text: UTF-8 characters as the same
// characters of code page 437, "?" for those it lacks, and bytes that are
// no UTF-8 as they stand; typed as bytes, every byte as it stands.
TEST(CodePage437Test, TypedTextAsPrinted) {
  struct Case {
    std::string typed;
    TypedEncoding encoding;
    std::string printed;
  };
  const Case cases[] = {
      {"KÜHL-1", kUtf8, "K\x9AHL-1"},
      {"ÄÖÜäöüß", kUtf8, "\x8E\x99\x9A\x84\x94\x81\xE1"},
      {"é£ÿ", kUtf8, "\x82\x9C\x98"},
      {"\xC2\xA0", kUtf8, "\xFF"},  // no-break space, the table's last byte
      {"█▌▐ ", kUtf8, "\xDB\xDD\xDE "},
      {"ŁÓDŹ", kUtf8, "??D?"},
      {"Łódź", kUtf8,
       "?\xA2"
       "d?"},
      {"€ 5", kUtf8, "? 5"},
      {"\xF0\x9F\x98\x80", kUtf8, "?"},  // four bytes, one character
      {"☺", kUtf8, "?"},                 // the screen's glyph for 1: the printer's 1 is a control
      {"A\x01\x1B\x7F", kUtf8, "A\x01\x1B\x7F"},
      // Not UTF-8: each byte stands for itself.
      {"\x9A", kUtf8, "\x9A"},
      {"M\xFCller", kUtf8, "M\xFCller"},
      {"\xC3", kUtf8, "\xC3"},
      {"\xC3(", kUtf8, "\xC3("},
      {"\xE2\x82", kUtf8, "\xE2\x82"},
      {"\xC0\xAF", kUtf8, "\xC0\xAF"},                  // overlong
      {"\xED\xA0\x80", kUtf8, "\xED\xA0\x80"},          // a surrogate
      {"\xF4\x90\x80\x80", kUtf8, "\xF4\x90\x80\x80"},  // past U+10FFFF
      {"\xC3\xC3\x9C", kUtf8, "\xC3\x9A"},              // a stray lead, then Ü
      // Bytes: as given.
      {"KÜHL-1", kBytes, "KÜHL-1"},
      {"\x9A\xFF", kBytes, "\x9A\xFF"},
      {"", kUtf8, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrintedBytesOfTyped(c.typed, c.encoding), c.printed)
        << "\"" << c.typed << "\" as " << (c.encoding == kUtf8 ? "UTF-8" : "bytes");
}

// A code page of one byte a character and of lead and trail bytes, as a
// system's code page would decode it: 0x80 and 0xE9 to 0xFC are Windows'
// Western letters, 0x81 is none (a C1 control), 0x8D a private character,
// 0x8F decodes to U+FFFD, 0x90 is no character at all; 0x82 leads a pair
// with any trail byte but NUL.
std::size_t DecodeTestCharacter(std::string_view bytes, char32_t& code) {
  const auto byte = static_cast<unsigned char>(bytes[0]);
  if (byte == 0x82) {
    if (bytes.size() < 2 || bytes[1] == '\0') return 0;
    code = 0x4E00 + static_cast<unsigned char>(bytes[1]);
    return 2;
  }
  if (byte == 0x90) return 0;
  code = byte == 0x80 ? 0x20AC : byte == 0x8D ? 0xE000 : byte == 0x8F ? 0xFFFD : byte == 0x83 ? 0x1F600 : byte;
  return 1;
}

// A code page's text as UTF-8: each character as itself, and a byte that
// begins none, or one that the code page has no character for, unchanged;
// ASCII is never decoded.
TEST(CodePage437Test, CodePageTextAsUtf8) {
  struct Case {
    std::string text;
    std::string utf8;
  };
  const Case cases[] = {
      {"M\xFCller \xE9", "Müller é"},
      {"\x80", "€"},
      {"A\x81\x8D\x8F\x90Z", "A\x81\x8D\x8F\x90Z"},
      {"\x82"
       "A\x82",
       "\xE4\xB9\x81\x82"},  // the last lead has no trail
      {std::string("\x82\0B", 3), std::string("\x82\0B", 3)},
      {"\x83", "\xF0\x9F\x98\x80"},
      {"", ""},
      {"HELLO \x01\x1B", "HELLO \x01\x1B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8OfCodePageText(c.text, DecodeTestCharacter), c.utf8) << c.text;
  // What the printer is sent for it: the same characters in code page 437.
  EXPECT_EQ(PrintedBytesOfTyped(Utf8OfCodePageText("M\xFCller \xE9\x81\x80", DecodeTestCharacter), kUtf8),
            "M\x81ller \x82\x81?");
}

// Every character of the table's upper half, typed in UTF-8, is sent as
// its own byte.
TEST(CodePage437Test, EveryUpperCharacterRoundTrips) {
  for (int b = 128; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(PrintedBytesOfTyped(TranslateToUtf8(byte), kUtf8), byte) << b;
  }
}

TEST(CodePage437Test, CharactersOfATypedText) {
  const std::vector<TypedCharacter> characters = SplitTypedText("AŁ\xFF€", kUtf8);
  ASSERT_EQ(characters.size(), 4u);
  const TypedCharacter expected[] = {{0, 1, 'A', false}, {1, 2, '?', true}, {3, 1, 0xFF, false}, {4, 3, '?', true}};
  for (std::size_t i = 0; i < characters.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(characters[i].offset, expected[i].offset);
    EXPECT_EQ(characters[i].length, expected[i].length);
    EXPECT_EQ(characters[i].printed, expected[i].printed);
    EXPECT_EQ(characters[i].missing, expected[i].missing);
  }
  EXPECT_EQ(SplitTypedText("AŁ", kBytes).size(), 3u);
}

}  // namespace
}  // namespace lumvar
