#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <iterator>

#include "platform/keyboard.h"

namespace lumvar {
namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr long kPauseNanoseconds = 100'000'000;

void IgnoreSignalDuringWait(int) {}

struct SavedSignals {
  struct sigaction actions[sizeof kEndingSignals / sizeof kEndingSignals[0]];
  sigset_t mask;
};

// The ending signals are blocked except inside ppoll, so one that arrives
// at any moment ends the wait instead of the process: the terminal settings
// are always put back.
SavedSignals CatchEndingSignals(sigset_t& waitMask) {
  SavedSignals saved{};
  sigset_t blocked;
  sigemptyset(&blocked);
  struct sigaction action {};
  action.sa_handler = IgnoreSignalDuringWait;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaddset(&blocked, kEndingSignals[i]);
    sigaction(kEndingSignals[i], &action, &saved.actions[i]);
  }
  sigprocmask(SIG_BLOCK, &blocked, &saved.mask);
  waitMask = saved.mask;
  for (const int signal : kEndingSignals) sigdelset(&waitMask, signal);
  return saved;
}

void RestoreSignals(const SavedSignals& saved) {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &saved.actions[i], nullptr);
  sigprocmask(SIG_SETMASK, &saved.mask, nullptr);
}

bool IsForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

}  // namespace

void WaitForKeyPress() {
  termios found{};
  // A background job would be stopped by the terminal; it does not wait.
  if (tcgetattr(STDIN_FILENO, &found) != 0 || !IsForeground()) return;
  sigset_t waitMask;
  const SavedSignals saved = CatchEndingSignals(waitMask);

  const timespec pause{0, kPauseNanoseconds};
  nanosleep(&pause, nullptr);

  termios raw = found;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSAFLUSH also discards the keys typed before the prompt.
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
    pollfd key{STDIN_FILENO, POLLIN, 0};
    if (ppoll(&key, 1, nullptr, &waitMask) == 1 && (key.revents & POLLIN)) {
      char byte;
      [[maybe_unused]] const ssize_t n = read(STDIN_FILENO, &byte, 1);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
  }
  RestoreSignals(saved);
}

}  // namespace lumvar
