#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/run_error.h"
#include "platform/deadline-posix.h"
#include "platform/platform.h"

namespace lumvar {
namespace {

constexpr const char* kDefaultPrinter = "/dev/lp0";
constexpr double kDefaultTimeoutSeconds = 30;
// A port that polls as writable yet refuses the byte (the parallel-port
// driver has no poll) is asked again after this pause, not in a spin.
constexpr double kRetryPauseSeconds = 0.01;

// Every byte must reach the printer as it is: no LF to CR LF, eight bits.
void MakeTerminalRaw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return;
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  tcsetattr(fd, TCSANOW, &settings);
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

int OpenDevicePort(PrinterPort& port, const char* path) {
  // Only a printer the user named may be created, as a file to print to.
  const int create = std::strcmp(path, kDefaultPrinter) == 0 ? 0 : O_CREAT;
  // Non-blocking, so that a FIFO without a reader or a port that is not
  // ready fails at once instead of holding the run.
  const int fd = open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | create, 0666);
  if (fd < 0) return ErrorFromOpenErrno(errno);
  if (isatty(fd)) MakeTerminalRaw(fd);
  port.fd = fd;
  return 0;
}

int WriteToFd(PrinterPort& port, unsigned char byte) {
  const double deadline = MonotonicNow() + port.timeoutSeconds;
  bool pollLied = false;
  for (;;) {
    const ssize_t n = write(port.fd, &byte, 1);
    if (n == 1) return 0;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitForPort(port.fd, deadline, pollLied)) return kDeviceTimeout;
      continue;
    }
    if (errno == EIO) return ErrorFromIoError(port.fd);
    return ErrorFromWriteErrno(errno);
  }
}

}  // namespace

const char* PrinterPath() {
  const char* path = std::getenv("LUMVAR_PRINTER");
  return path && *path ? path : kDefaultPrinter;
}

double PrinterTimeout() {
  const char* text = std::getenv("LUMVAR_PRINTER_TIMEOUT");
  if (!text || !*text) return kDefaultTimeoutSeconds;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0) return kDefaultTimeoutSeconds;
  return seconds;
}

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
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY: return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kOutOfPaper;
    case EIO: return kDeviceIoError;
    default: return kDeviceUnavailable;
  }
}

int ErrorFromParallelStatus(int status) {
  if (status & LP_POUTPA) return kOutOfPaper;
  if (!(status & LP_PSELECD)) return kDeviceTimeout;  // off line
  if (!(status & LP_PERRORP)) return kDeviceFault;    // error line is active low
  return kDeviceIoError;
}

int OpenPrinterPort(PrinterPort& port, const char* name, double timeoutSeconds) {
  // A printer that goes away, or a file that reaches its size limit, is a
  // printer error to report, not the end of the process.
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
  const PrinterAddress address = ParsePrinterAddress(name);
  port.kind = address.kind;
  port.timeoutSeconds = timeoutSeconds;
  switch (address.kind) {
    case PrinterKind::kSocket:
      if (!address.valid) return kDeviceUnavailable;
      return OpenSocketPort(port, address.host, address.port);
    case PrinterKind::kCups: return OpenCupsPort(port, address.destination);
    case PrinterKind::kDevice: break;
  }
  return OpenDevicePort(port, address.path.c_str());
}

int WritePrinterPort(PrinterPort& port, unsigned char byte) {
  if (port.kind == PrinterKind::kCups) return WriteCupsPort(port, byte);
  return WriteToFd(port, byte);
}

int FinishPrinterPort(PrinterPort& port) {
  if (port.kind == PrinterKind::kCups) return FinishCupsPort(port);
  if (port.kind == PrinterKind::kSocket) return FinishSocketPort(port);
  if (port.fd < 0) return 0;
  // A file on a network file system may only now find that it is full.
  const int result = close(port.fd);
  port.fd = -1;
  return result == 0 || errno == EINTR ? 0 : ErrorFromWriteErrno(errno);
}

void ClosePrinterPort(PrinterPort& port) {
  if (port.kind == PrinterKind::kCups) CloseCupsPort(port);
  if (port.kind == PrinterKind::kSocket) CloseSocketPort(port);
  if (port.fd >= 0) close(port.fd);
  port.fd = -1;
}

}  // namespace lumvar
