#include <windows.h>

#include "platform/keyboard.h"

namespace lumvar {
namespace {

constexpr DWORD kPauseMilliseconds = 100;

}  // namespace

void WaitForKeyPress() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD found = 0;
  if (!GetConsoleMode(in, &found)) return;
  Sleep(kPauseMilliseconds);
  FlushConsoleInputBuffer(in);  // the keys typed before the prompt
  // No echo, and Ctrl-C is a key like any other.
  SetConsoleMode(in, found & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT));
  INPUT_RECORD record{};
  DWORD read = 0;
  while (ReadConsoleInputW(in, &record, 1, &read)) {
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  SetConsoleMode(in, found);
}

}  // namespace lumvar
