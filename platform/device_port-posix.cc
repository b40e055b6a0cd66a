#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string>

#include "base/run_error.h"
#include "platform/deadline-posix.h"
#include "platform/device_port.h"
#include "platform/port_handle.h"
#include "platform/printer_port.h"

namespace lumvar {
namespace {

constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// How often the end of a job looks whether a pipe's reader has read it all.
constexpr double kPipePollSeconds = 0.005;
constexpr int kMostLinks = 40;
// How often in a row the printer must be found held by readers alone
// before a job prints without its lock.
constexpr int kMostReaderAnswers = 3;

// The signals that end a run at the user's wish: a printer that has stopped
// is ended with Ctrl-C.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal printer's settings, for the signal handler: the only thing
// it may reach is what the run saved here.
struct TerminalToRestore {
  int fd = -1;
  termios found{};
  struct sigaction before[std::size(kEndingSignals)];
};
TerminalToRestore terminalToRestore;

extern "C" void RestoreTerminalAndEnd(int signal) {
  tcsetattr(terminalToRestore.fd, TCSANOW, &terminalToRestore.found);
  // The action is the default again (SA_RESETHAND): once this handler
  // returns, the signal ends the process as it would have.
  (void)raise(signal);
}

void RestoreTerminalOnSignals(int fd, const termios& found) {
  terminalToRestore.fd = fd;
  terminalToRestore.found = found;
  struct sigaction action {};
  action.sa_handler = RestoreTerminalAndEnd;
  action.sa_flags = SA_RESETHAND;
  sigfillset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], nullptr, &terminalToRestore.before[i]);
    // A signal that the caller ignores stays ignored (nohup), and one that
    // the run handles itself stays its own: a list finishes the label in
    // hand, and restores the terminal as it closes the port.
    const struct sigaction& before = terminalToRestore.before[i];
    if (before.sa_handler == SIG_IGN || (before.sa_handler != SIG_DFL && !(before.sa_flags & SA_SIGINFO))) continue;
    sigaction(kEndingSignals[i], &action, nullptr);
  }
}

void StopRestoringOnSignals() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &terminalToRestore.before[i], nullptr);
  terminalToRestore.fd = -1;
}

// The bytes already written have been processed; the port gets back the
// settings it had.
void RestoreTerminal(DeviceConnection& device) {
  if (!device.restoreTerminal) return;
  tcsetattr(device.fd, TCSANOW, &device.foundTerminal);
  StopRestoringOnSignals();
  device.restoreTerminal = false;
}

bool IsRaw(const termios& settings) { return (settings.c_oflag & OPOST) == 0 && (settings.c_cflag & CSIZE) == CS8; }

// Every byte must reach the printer as it is: no LF to CR LF, eight bits. A
// terminal that refuses the settings, or takes only some of them (tcsetattr
// succeeds when any one took), would print other bytes than lumvar's.
int MakeTerminalRaw(DeviceConnection& device) {
  if (tcgetattr(device.fd, &device.foundTerminal) != 0) return 0;
  device.restoreTerminal = true;
  RestoreTerminalOnSignals(device.fd, device.foundTerminal);
  termios settings = device.foundTerminal;
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  termios taken{};
  if (tcsetattr(device.fd, TCSANOW, &settings) == 0 && tcgetattr(device.fd, &taken) == 0 && IsRaw(taken)) return 0;
  RestoreTerminal(device);
  return kDeviceIoError;
}

// One job at a time on a printer: a job that another run holds is waited
// for, within the time-out. The lock is a write lock on the open file
// (F_OFD_SETLK), which only a descriptor open for writing can take: a user
// who may only read the printer cannot hold it. A read lock can be taken by
// any reader and is never a job's, so it makes nobody wait. A printer that
// cannot be locked at all (a file system without locks) is printed to as
// before.
int LockPrinter(int fd, double timeoutSeconds) {
  int onlyReaders = 0;
  const bool locked = RetryWithin(timeoutSeconds, [fd, &onlyReaders] {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return Attempt::kDone;
    if (errno == EINTR) return Attempt::kAgain;
    if (errno != EAGAIN && errno != EACCES) return Attempt::kDone;
    // A read lock conflicts only with write locks: asking for one shows
    // whether a writer holds the printer, past any readers' locks.
    struct flock writers {};
    writers.l_type = F_RDLCK;
    writers.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_GETLK, &writers) != 0) return Attempt::kDone;
    if (writers.l_type != F_UNLCK) {
      onlyReaders = 0;
      return Attempt::kAgain;
    }
    // No writer now may be one that let go between the two questions, as
    // another job takes over: only readers when it stays so.
    return ++onlyReaders == kMostReaderAnswers ? Attempt::kDone : Attempt::kAgain;
  });
  return locked ? 0 : kDeviceTimeout;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What a missing path would be created as: the end of its chain of symbolic
// links. Empty when the chain does not end.
std::string CreationTarget(std::string path) {
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return {};
    const std::string link(target, static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : DirectoryOf(path).append("/").append(link);
  }
  return {};
}

bool SameFileSystem(const char* a, const char* b) {
  struct stat first {
  }, second{};
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev;
}

// By the file system, not only by the name: /dev reached through a bind
// mount, or another mount of the devices' file system, is /dev too. Where
// /dev is no file system of its own (a plain folder in a chroot), its name
// alone tells.
bool IsInDev(const std::string& directory) {
  char* resolved = realpath(directory.c_str(), nullptr);
  if (!resolved) return false;
  const std::string canonical(resolved);
  std::free(resolved);
  if (canonical == "/dev" || canonical.starts_with("/dev/")) return true;
  return !SameFileSystem("/dev", "/") && SameFileSystem(canonical.c_str(), "/dev");
}

// A file to print to is created, but never a file in /dev: a device that is
// not there is a printer that is not there, however its name is spelled.
int CreatePrinterFile(const std::string& path) {
  const std::string target = CreationTarget(path);
  if (target.empty()) {
    errno = ELOOP;
    return -1;
  }
  if (IsInDev(DirectoryOf(target))) {
    errno = ENOENT;
    return -1;
  }
  const int fd = open(target.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) return open(target.c_str(), kOpenFlags);
  return fd;
}

DeviceKind KindOfDevice(int fd, const struct stat& info) {
  if (S_ISREG(info.st_mode)) return DeviceKind::kFile;
  if (S_ISFIFO(info.st_mode)) return DeviceKind::kPipe;
  if (isatty(fd)) return DeviceKind::kTerminal;
  return DeviceKind::kOther;
}

// The bytes still in a pipe or a terminal's output queue; 0 when the system
// cannot tell.
std::uint64_t BytesQueued(const DeviceConnection& device) {
  int queued = 0;
  const unsigned long request = device.kind == DeviceKind::kPipe ? FIONREAD : TIOCOUTQ;
  if (device.fd < 0 || ioctl(device.fd, request, &queued) != 0 || queued < 0) return 0;
  return static_cast<std::uint64_t>(queued);
}

bool ReaderLeft(int fd) {
  pollfd pipe{fd, 0, 0};
  return poll(&pipe, 1, 0) == 1 && (pipe.revents & POLLERR);
}

// A pipe's job ends when its reader has taken every byte: a reader that
// leaves first has not taken the job. A reader that keeps taking bytes has
// all the time it needs: the time-out counts from its last progress.
int WaitUntilPipeIsRead(const DeviceConnection& device, double timeoutSeconds) {
  double deadline = MonotonicNow() + timeoutSeconds;
  std::uint64_t last = BytesQueued(device);
  for (std::uint64_t queued = last; queued > 0; queued = BytesQueued(device)) {
    if (ReaderLeft(device.fd)) return ErrorFromWriteErrno(EPIPE);
    if (queued < last) deadline = MonotonicNow() + timeoutSeconds;
    last = queued;
    if (MonotonicNow() >= deadline) return kDeviceTimeout;
    PauseFor(std::min(kPipePollSeconds, deadline - MonotonicNow()));
  }
  return 0;
}

}  // namespace

int OpenDevicePort(PrinterPort& port, const PrinterAddress& address) {
  const std::string& path = address.path;
  // A disk is never a printer: a typo such as /dev/sdb for /dev/usb/lp0
  // must not write over it.
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) return kDeviceUnavailable;
  // Non-blocking, so that a FIFO without a reader or a port that is not
  // ready fails at once instead of holding the run.
  int fd = open(path.c_str(), kOpenFlags);
  if (fd < 0 && errno == ENOENT) fd = CreatePrinterFile(path);
  if (fd < 0) return ErrorFromOpenErrno(errno);
  int error = fstat(fd, &info) == 0 && S_ISBLK(info.st_mode) ? kDeviceUnavailable : 0;
  if (error == 0) error = LockPrinter(fd, port.timeoutSeconds);
  if (error != 0) {
    close(fd);
    return error;
  }
  DeviceConnection device{fd, KindOfDevice(fd, info)};
  // Only the job that holds the printer saves its settings.
  if (isatty(fd)) error = MakeTerminalRaw(device);
  if (error != 0) {
    close(fd);
    return error;
  }
  KeepOpen(port, device);
  return 0;
}

int WriteToPort(DeviceConnection& device, std::string_view bytes, double timeoutSeconds) {
  return WriteBytesToDescriptor(device.fd, bytes, timeoutSeconds, device.taken);
}

int FinishPort(DeviceConnection& device, double timeoutSeconds) {
  if (device.kind == DeviceKind::kPipe)
    if (const int error = WaitUntilPipeIsRead(device, timeoutSeconds)) return error;  // still open, for the account
  RestoreTerminal(device);
  // A file on a network file system may only now find that it is full.
  const int result = close(device.fd);
  device.fd = -1;
  if (result == 0 || errno == EINTR) return 0;
  device.closeFailed = true;
  return ErrorFromWriteErrno(errno);
}

void ClosePort(DeviceConnection& device) {
  RestoreTerminal(device);
  if (device.fd >= 0) close(device.fd);
  device.fd = -1;
}

PortDelivery DeliveryOf(const DeviceConnection& device) {
  PortDelivery delivery{device.taken, true, device.taken};
  switch (device.kind) {
    case DeviceKind::kFile: delivery.acknowledged = !device.closeFailed; break;
    case DeviceKind::kPipe:
    case DeviceKind::kTerminal: delivery.delivered -= std::min(BytesQueued(device), device.taken); break;
    case DeviceKind::kOther: delivery.acknowledged = false; break;
  }
  return delivery;
}

// Empties a pipe, so that a reader that was only slow finds nothing more of
// the job: the pipe opened again through /proc is its read end.
void DrainPipe(int fd) {
  const int reader = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) return;
  char dropped[4096];
  while (read(reader, dropped, sizeof dropped) > 0) {
  }
  close(reader);
}

void AbortPort(DeviceConnection& device) {
  // What a terminal has not sent yet, or a pipe's reader has not read, is
  // dropped.
  if (device.fd >= 0 && device.kind == DeviceKind::kTerminal) tcflush(device.fd, TCOFLUSH);
  if (device.fd >= 0 && device.kind == DeviceKind::kPipe) DrainPipe(device.fd);
  ClosePort(device);
}

}  // namespace lumvar
