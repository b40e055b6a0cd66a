#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/file.h>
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
// A port that polls as writable yet refuses the byte (the parallel-port
// driver has no poll) is asked again after this pause, not in a spin.
constexpr double kRetryPauseSeconds = 0.01;
constexpr int kMostLinks = 40;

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

// Every byte must reach the printer as it is: no LF to CR LF, eight bits.
void MakeTerminalRaw(DeviceConnection& device) {
  if (tcgetattr(device.fd, &device.foundTerminal) != 0) return;
  device.restoreTerminal = true;
  RestoreTerminalOnSignals(device.fd, device.foundTerminal);
  termios settings = device.foundTerminal;
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  tcsetattr(device.fd, TCSANOW, &settings);
}

// The bytes already written have been processed; the port gets back the
// settings it had.
void RestoreTerminal(DeviceConnection& device) {
  if (!device.restoreTerminal) return;
  tcsetattr(device.fd, TCSANOW, &device.foundTerminal);
  StopRestoringOnSignals();
  device.restoreTerminal = false;
}

// One job at a time on a printer: a job that another run holds is waited
// for, within the time-out. A printer that cannot be locked at all (a file
// system without locks) is printed to as before.
int LockPrinter(int fd, double timeoutSeconds) {
  const bool locked = RetryWithin(timeoutSeconds, [fd] {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Attempt::kDone;
    return errno == EWOULDBLOCK || errno == EINTR ? Attempt::kAgain : Attempt::kDone;
  });
  return locked ? 0 : kDeviceTimeout;
}

int ErrorFromIoError(int fd) {
  int status = 0;
  if (ioctl(fd, LPGETSTATUS, &status) != 0) return kDeviceIoError;
  return ErrorFromParallelStatus(status);
}

// Waits until the port may take a byte again; false when the time-out has
// run out. pollLied tells that the last poll said "writable" in vain.
bool WaitForPort(int fd, double deadline, bool& pollLied) {
  const double left = deadline - MonotonicNow();
  if (left <= 0) return false;
  if (pollLied) PauseFor(std::min(left, kRetryPauseSeconds));
  pollLied = PollUntil(fd, POLLOUT, deadline) > 0;
  return true;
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
  DeviceConnection& device = KeepOpen(port, DeviceConnection{fd});
  // Only the job that holds the printer saves its settings.
  if (isatty(fd)) MakeTerminalRaw(device);
  return 0;
}

int WriteBytesToDescriptor(int fd, std::string_view bytes, double timeoutSeconds) {
  double deadline = MonotonicNow() + timeoutSeconds;
  bool pollLied = false;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline = MonotonicNow() + timeoutSeconds;
      pollLied = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitForPort(fd, deadline, pollLied)) return kDeviceTimeout;
      continue;
    }
    if (errno == EIO) return ErrorFromIoError(fd);
    return ErrorFromWriteErrno(errno);
  }
  return 0;
}

const char* DefaultPrinterName() { return "/dev/lp0"; }

int ErrorFromOpenErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY: return kPermissionDenied;
    default: return kDeviceUnavailable;
  }
}

int ErrorFromWriteErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kOutOfPaper;
    case EIO: return kDeviceIoError;
    default: return ErrorFromOpenErrno(error);  // refusals, and the rest
  }
}

int ErrorFromParallelStatus(int status) {
  if (status & LP_POUTPA) return kOutOfPaper;
  if (!(status & LP_PSELECD)) return kDeviceTimeout;  // off line
  if (!(status & LP_PERRORP)) return kDeviceFault;    // error line is active low
  return kDeviceIoError;
}

int WriteToPort(DeviceConnection& device, std::string_view bytes, double timeoutSeconds) {
  return WriteBytesToDescriptor(device.fd, bytes, timeoutSeconds);
}

int FinishPort(DeviceConnection& device, double) {
  RestoreTerminal(device);
  // A file on a network file system may only now find that it is full.
  const int result = close(device.fd);
  return result == 0 || errno == EINTR ? 0 : ErrorFromWriteErrno(errno);
}

void ClosePort(DeviceConnection& device) {
  RestoreTerminal(device);
  close(device.fd);
}

}  // namespace lumvar
