// Runs lumvar.exe at this console into its key wait after an error report,
// then does one thing to the console and says what lumvar made of it:
//   console_probe LUMVAR_EXE interrupt   says "in the key wait", then waits
//                                        for the Ctrl-C event that the caller
//                                        sends (Wine turns SIGINT into one)
//   console_probe LUMVAR_EXE modifiers   bare modifier keys, then x, then y
// It prints one line "probe passed: ..." or "probe failed: ...", and exits
// with 0 or 1. The console is shared with lumvar, so the console mode that
// lumvar leaves behind and the keys it leaves unread are seen here.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr DWORD kBoundMilliseconds = 60000;  // far above what any step takes
constexpr DWORD kPollMilliseconds = 10;

void Say(const std::string& line) {
  (void)std::fputs((line + "\n").c_str(), stdout);
  (void)std::fflush(stdout);
}

int Verdict(bool passed, const std::string& what) {
  Say(std::string("probe ") + (passed ? "passed: " : "failed: ") + what);
  return passed ? 0 : 1;
}

std::string ModeChange(DWORD before, DWORD after) {
  return "console mode " + std::to_string(before) + " before and " + std::to_string(after) + " after";
}

// lumvar is in its key wait once it has turned echo off: it does so only
// after the prompt and after discarding the keys typed before it.
bool WaitUntilEchoIsOff(HANDLE input, HANDLE process) {
  for (DWORD waited = 0; waited < kBoundMilliseconds; waited += kPollMilliseconds) {
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode) && !(mode & ENABLE_ECHO_INPUT)) return true;
    if (WaitForSingleObject(process, kPollMilliseconds) == WAIT_OBJECT_0) return false;
  }
  return false;
}

INPUT_RECORD KeyEvent(WORD virtualKey, bool down, wchar_t character) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  if (virtualKey == VK_CAPITAL && down) record.Event.KeyEvent.dwControlKeyState = CAPSLOCK_ON;
  return record;
}

int ProbeInterrupt(HANDLE input, DWORD modeBefore, const PROCESS_INFORMATION& lumvar) {
  Say("lumvar is in the key wait");
  if (WaitForSingleObject(lumvar.hProcess, kBoundMilliseconds) != WAIT_OBJECT_0)
    return Verdict(false, "lumvar still waits after the Ctrl-C event");
  DWORD status = 0, modeAfter = 0;
  GetExitCodeProcess(lumvar.hProcess, &status);
  GetConsoleMode(input, &modeAfter);
  return Verdict(status == 0 && modeAfter == modeBefore,
                 "Ctrl-C event: exit status " + std::to_string(status) + ", " + ModeChange(modeBefore, modeAfter));
}

// Only x may end the wait: its key-down is read, y's is left in the buffer.
int ProbeModifiers(HANDLE input, DWORD modeBefore, const PROCESS_INFORMATION& lumvar) {
  std::vector<INPUT_RECORD> keys;
  for (const WORD modifier : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL, VK_LSHIFT, VK_RCONTROL, VK_LMENU, VK_LWIN,
                              VK_RWIN, VK_NUMLOCK, VK_SCROLL}) {
    keys.push_back(KeyEvent(modifier, true, 0));
    keys.push_back(KeyEvent(modifier, false, 0));
  }
  keys.push_back(KeyEvent('X', true, L'x'));
  keys.push_back(KeyEvent('X', false, L'x'));
  keys.push_back(KeyEvent('Y', true, L'y'));
  DWORD written = 0;
  if (!WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written) || written != keys.size())
    return Verdict(false, "WriteConsoleInputW failed, error " + std::to_string(GetLastError()));
  if (WaitForSingleObject(lumvar.hProcess, kBoundMilliseconds) != WAIT_OBJECT_0)
    return Verdict(false, "lumvar still waits after the key x");
  INPUT_RECORD left[64];
  DWORD count = 0;
  PeekConsoleInputW(input, left, 64, &count);
  FlushConsoleInputBuffer(input);
  DWORD status = 0, modeAfter = 0;
  GetExitCodeProcess(lumvar.hProcess, &status);
  GetConsoleMode(input, &modeAfter);
  std::vector<KEY_EVENT_RECORD> unread;
  std::string shown;
  for (DWORD i = 0; i < count; ++i) {
    if (left[i].EventType != KEY_EVENT) continue;
    unread.push_back(left[i].Event.KeyEvent);
    shown += (unread.back().bKeyDown ? " +" : " -") + std::to_string(unread.back().wVirtualKeyCode);
  }
  // Unread: x's key-up, then y's key-down.
  const bool endedAtX = unread.size() == 2 && unread[0].wVirtualKeyCode == 'X' && !unread[0].bKeyDown &&
                        unread[1].wVirtualKeyCode == 'Y' && unread[1].bKeyDown;
  return Verdict(endedAtX && status == 0 && modeAfter == modeBefore,
                 "modifiers then x: exit status " + std::to_string(status) + ", " + ModeChange(modeBefore, modeAfter) +
                     ", unread key events (+ down, - up):" + (shown.empty() ? " none" : shown));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Verdict(false, "usage: console_probe LUMVAR_EXE interrupt|modifiers");
  const std::string action = argv[2];
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD modeBefore = 0;
  if (!GetConsoleMode(input, &modeBefore)) return Verdict(false, "standard input is no console");
  // "/%" is no number: an error report, then the key wait.
  std::string commandLine = "\"" + std::string(argv[1]) + "\" /%";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION lumvar{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &lumvar))
    return Verdict(false, "lumvar.exe did not start, error " + std::to_string(GetLastError()));
  int verdict = 1;
  if (!WaitUntilEchoIsOff(input, lumvar.hProcess)) {
    verdict = Verdict(false, "lumvar never reached its key wait");
  } else {
    verdict =
        action == "interrupt" ? ProbeInterrupt(input, modeBefore, lumvar) : ProbeModifiers(input, modeBefore, lumvar);
  }
  TerminateProcess(lumvar.hProcess, 1);  // a lumvar that still waits
  return verdict;
}
