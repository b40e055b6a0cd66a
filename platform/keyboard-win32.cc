#include <windows.h>

#include <algorithm>
#include <iterator>

#include "platform/keyboard.h"

namespace lumvar {
namespace {

constexpr DWORD kPauseMilliseconds = 100;

// Keys that only change what other keys mean, or switch a lock.
constexpr WORD kModifierKeys[] = {VK_SHIFT,    VK_CONTROL, VK_MENU,  VK_CAPITAL, VK_LSHIFT, VK_RSHIFT,  VK_LCONTROL,
                                  VK_RCONTROL, VK_LMENU,   VK_RMENU, VK_LWIN,    VK_RWIN,   VK_NUMLOCK, VK_SCROLL};

// The one key wait of the run, as the Ctrl handler sees it. The handler
// runs on a thread of its own, maybe still after the wait: what it uses
// stays valid until the process ends.
struct KeyWait {
  HANDLE input = nullptr;
  DWORD foundMode = 0;
  HANDLE ended = nullptr;  // set by a Ctrl event
};
KeyWait keyWait;

// Ctrl-Break, a closed console window, a logoff: the console gets its mode
// back at once, for the process may end when the handler returns, and the
// wait ends as if a key had been pressed.
BOOL WINAPI EndWaitOnControlEvent(DWORD) {
  SetConsoleMode(keyWait.input, keyWait.foundMode);
  SetEvent(keyWait.ended);
  return TRUE;
}

// Reads key events one at a time, so that the keys after the one that ends
// the wait stay for whoever reads the console next.
void WaitForKeyOrEvent(const KeyWait& wait) {
  const HANDLE signals[] = {wait.ended, wait.input};
  for (;;) {
    if (WaitForMultipleObjects(2, signals, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(wait.input, &record, 1, &read)) return;
    if (read == 1 && record.EventType == KEY_EVENT && IsKeyPress(record.Event.KeyEvent)) return;
  }
}

}  // namespace

bool IsKeyPress(const KEY_EVENT_RECORD& key) {
  return key.bKeyDown &&
         std::find(std::begin(kModifierKeys), std::end(kModifierKeys), key.wVirtualKeyCode) == std::end(kModifierKeys);
}

void WaitForKeyPress() {
  KeyWait& wait = keyWait;
  wait.input = GetStdHandle(STD_INPUT_HANDLE);
  if (!GetConsoleMode(wait.input, &wait.foundMode)) return;
  wait.ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!wait.ended) return;
  SetConsoleCtrlHandler(EndWaitOnControlEvent, TRUE);
  Sleep(kPauseMilliseconds);
  FlushConsoleInputBuffer(wait.input);  // the keys typed before the prompt
  // No echo, and Ctrl-C is a key like any other.
  SetConsoleMode(wait.input,
                 wait.foundMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT));
  WaitForKeyOrEvent(wait);
  SetConsoleMode(wait.input, wait.foundMode);
  SetConsoleCtrlHandler(EndWaitOnControlEvent, FALSE);
}

}  // namespace lumvar
