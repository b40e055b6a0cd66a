#include <windows.h>

#include <string>

#include "platform/process.h"
#include "platform/wide_text-win32.h"

namespace lumvar {

// A printer that fails is reported in the program's own words, never by a
// system dialog that waits for someone to answer it.
void PrepareProcess() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

// The wide environment: the ANSI one maps a character outside the ANSI code
// page to another one, and a path to another user's folder.
std::optional<std::string> ReadEnvironment(const char* name) {
  const std::wstring wideName = WideOf(name);
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(0);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (size == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (size < value.size()) {
      value.resize(size);
      return Utf8Of(value);
    }
    value.resize(size);
  }
}

}  // namespace lumvar
