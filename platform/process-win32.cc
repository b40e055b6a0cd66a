#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/process.h"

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

}  // namespace lumvar
