#include <windows.h>

#include <string>

#include "base/code_page_437.h"
#include "base/line_end.h"
#include "platform/console.h"
#include "platform/wide_text-win32.h"

namespace lumvar {
namespace {

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// All of the bytes, unchanged: no text mode turns CR LF into CR CR LF.
void WriteAllBytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

// Text that holds a character outside ASCII in valid UTF-8 is a name or a
// text as the user typed it (from the wide command line or environment);
// the program's own texts are code page 437, in which such sequences do not
// come about.
bool IsTypedText(std::string_view text) {
  bool beyondAscii = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    beyondAscii = beyondAscii || length > 1;
    i += length;
  }
  return beyondAscii;
}

// The screen shows code page 437's characters whatever the console's code
// page is, and a typed text's own characters.
void WriteToScreen(HANDLE handle, std::string_view bytes) {
  std::wstring text;
  if (IsTypedText(bytes)) {
    text = WideOf(bytes);
  } else {
    text.reserve(bytes.size());
    for (const char c : bytes) text.push_back(static_cast<wchar_t>(UnicodeOfCp437(static_cast<unsigned char>(c))));
  }
  std::wstring_view rest = text;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) || written == 0) return;
    rest.remove_prefix(written);
  }
}

}  // namespace

ConsoleState ProbeConsole() {
  ConsoleState console;
  console.inputIsConsole = IsConsole(STD_INPUT_HANDLE);
  console.outputIsConsole = IsConsole(STD_OUTPUT_HANDLE);
  console.errorsAreConsole = IsConsole(STD_ERROR_HANDLE);
  return console;
}

void WriteToConsole(const ConsoleState& console, std::string_view text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  if (console.outputIsConsole) {
    WriteToScreen(out, text);
  } else {
    WriteAllBytes(out, text);
  }
}

int ErrorConsoleColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void WriteErrorText(std::string_view text) {
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (errors == nullptr || errors == INVALID_HANDLE_VALUE) return;
  if (IsConsole(STD_ERROR_HANDLE)) {
    WriteToScreen(errors, text);
  } else {
    WriteAllBytes(errors, text);
  }
}

void WriteErrorLine(std::string_view line) { WriteErrorText(std::string(line).append(kLineEnd)); }

}  // namespace lumvar
