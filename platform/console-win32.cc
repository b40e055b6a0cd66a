#include <windows.h>

#include <string>

#include "base/line_end.h"
#include "platform/code_page_437.h"
#include "platform/console.h"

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

// The screen shows code page 437's characters whatever the console's code
// page is.
void WriteToScreen(HANDLE handle, std::string_view cp437) {
  std::wstring text;
  text.reserve(cp437.size());
  for (const char c : cp437) text.push_back(static_cast<wchar_t>(UnicodeOfCp437(static_cast<unsigned char>(c))));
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
