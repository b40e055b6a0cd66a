#include "platform/port_handle-posix.h"

#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/run_error.h"
#include "platform/deadline-posix.h"

namespace lumvar {
namespace {

// A port that polls as writable yet refuses the byte (the parallel-port
// driver has no poll) is asked again after this pause, not in a spin.
constexpr double kRetryPauseSeconds = 0.01;

// An I/O error on a parallel port: its status lines tell which.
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

}  // namespace

int WriteBytesToDescriptor(int fd, std::string_view bytes, double timeoutSeconds, std::uint64_t& taken) {
  double deadline = MonotonicNow() + timeoutSeconds;
  bool pollLied = false;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      taken += static_cast<std::uint64_t>(n);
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

}  // namespace lumvar
