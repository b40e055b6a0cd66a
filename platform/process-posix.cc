#include <fcntl.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

#include "platform/process.h"

namespace lumvar {
namespace {

// Without /dev/null (a bare chroot or container) a pipe holds the slot: its
// reader gets the end of input at once, and its writer's bytes go nowhere,
// since the other end is closed at once too.
void FillWithPipe(int fd) {
  int ends[2];
  if (pipe(ends) != 0) return;
  const int kept = fd == STDIN_FILENO ? ends[0] : ends[1];
  const int other = fd == STDIN_FILENO ? ends[1] : ends[0];
  // The lowest free descriptor is fd itself, so one end may already be it.
  if (kept != fd) {
    dup2(kept, fd);
    close(kept);
  }
  if (other != fd) close(other);
}

constexpr int kDeferredSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t signalNoted = 0;

extern "C" void NoteEndingSignal(int signal) { signalNoted = signal; }

}  // namespace

void DeferEndingSignals() {
  struct sigaction action {};
  action.sa_handler = NoteEndingSignal;
  // No SA_RESTART: a read that waits for more of the list ends at the
  // signal. The printer's writes go on by themselves after EINTR.
  sigemptyset(&action.sa_mask);
  for (const int signal : kDeferredSignals) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    // A signal that the caller ignores stays ignored (nohup).
    if (before.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

int EndingSignalNoted() { return signalNoted; }

const char* EndingSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

void EndAsSignalled(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  (void)raise(signal);
  std::_Exit(128 + signal);  // a signal whose default action does not end the process
}

void PrepareProcess() {
  // A closed standard handle would be the next descriptor that open()
  // gives out: the printer would get the console's text.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
      FillWithPipe(fd);
    } else if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  // A console or printer that goes away, or a file at its size limit, is
  // a write that fails, not the end of the process.
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
}

std::optional<std::string> ReadEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace lumvar
