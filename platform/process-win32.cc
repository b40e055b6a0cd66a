#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "platform/wide_text-win32.h"

namespace lumvar {
namespace {

std::atomic<int> signalNoted = 0;

// Called on a thread of its own. Closing the console ends the process once
// this returns, so the handler waits for the list to end it first (Windows
// allows a few seconds).
BOOL WINAPI NoteControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: signalNoted = static_cast<int>(event) + 1; return TRUE;
    case CTRL_CLOSE_EVENT:
      signalNoted = static_cast<int>(event) + 1;
      Sleep(INFINITE);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

// A printer that fails is reported in the program's own words, never by a
// system dialog that waits for someone to answer it.
void PrepareProcess() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

void DeferEndingSignals() { SetConsoleCtrlHandler(NoteControlEvent, TRUE); }

int EndingSignalNoted() { return signalNoted; }

const char* EndingSignalName(int signal) {
  switch (signal - 1) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "the console's closing";
    default: return "a console event";
  }
}

void EndAsSignalled(int) { std::exit(1); }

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
