// Code page 437, the character set of the console texts and the printer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumvar {

// The Unicode character of a code page 437 byte (bytes below 128 are ASCII).
char16_t UnicodeOfCp437(unsigned char byte);

// The code page 437 byte of a Unicode character; -1 when it has none.
int Cp437OfUnicode(char32_t code);

// Appends the character in UTF-8.
void AppendUtf8(char16_t code, std::string& out);

// Each byte 128 to 255 as its Unicode character in UTF-8; others unchanged.
std::string TranslateToUtf8(std::string_view cp437);

// How the text that a user types reaches the program: as bytes to print as
// they stand, or as UTF-8 (the locale's character set says which).
enum class TypedEncoding { kBytes, kUtf8 };

// Printed for a character that code page 437 does not have.
inline constexpr char kMissingCharacter = '?';

// One character of a typed text: where its bytes are, and the byte that the
// printer is sent for it.
struct TypedCharacter {
  std::size_t offset = 0;
  std::size_t length = 0;
  unsigned char printed = 0;
  bool missing = false;  // code page 437 has no such character
};

// The typed text a character at a time. In UTF-8 a valid sequence is one
// character, printed as the same character of code page 437 (bytes 128 to
// 255 only: the bytes below are the printer's own controls and ASCII), or
// as "?"; a byte that begins no valid sequence stands for itself. As bytes,
// every byte is a character that prints as it stands.
std::vector<TypedCharacter> SplitTypedText(std::string_view typed, TypedEncoding encoding);

// The bytes that the printer is sent for a typed text.
std::string PrintedBytesOfTyped(std::string_view typed, TypedEncoding encoding);

// Reads the character at the start of bytes in some code page: the number
// of its bytes, with the character in code, or 0 when they begin none.
using CharacterDecoder = std::size_t (*)(std::string_view bytes, char32_t& code);

// Text in a code page as UTF-8, a character at a time. A byte that begins
// no character stands for itself, and so does one that a code page decodes
// only as a C1 control, a private-use character or U+FFFD: that is how a
// code page says that it has no character there.
std::string Utf8OfCodePageText(std::string_view text, CharacterDecoder decode);

}  // namespace lumvar
