// Code page 437, the character set of the console texts and the printer.
#pragma once

#include <string>
#include <string_view>

namespace lumvar {

// The Unicode character of a code page 437 byte (bytes below 128 are ASCII).
char16_t UnicodeOfCp437(unsigned char byte);

// The code page 437 byte of a Unicode character; -1 when it has none.
int Cp437OfUnicode(char32_t code);

// Appends the character in UTF-8.
void AppendUtf8(char16_t code, std::string& out);

// Each byte 128 to 255 as its Unicode character in UTF-8; others unchanged.
std::string TranslateToUtf8(std::string_view cp437);

}  // namespace lumvar
