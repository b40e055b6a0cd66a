// A network printer on a raw TCP connection (AppSocket, port 9100).
#include <linux/sockios.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/run_error.h"
#include "platform/deadline-posix.h"
#include "platform/platform.h"

namespace lumvar {
namespace {

// How often the end of a job looks whether the printer has taken it all.
constexpr double kFinishPollSeconds = 0.005;

int PendingSocketError(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return kDeviceUnavailable;
  return error == 0 ? 0 : kDeviceUnavailable;
}

int ConnectWithin(const addrinfo& address, double deadline, int& connected) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return kDeviceUnavailable;
  int error = 0;
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno == EINPROGRESS) {
      int polled = 0;
      do polled = PollUntil(fd, POLLOUT, deadline);
      while (polled < 0 && errno == EINTR);
      error = polled == 0 ? kDeviceTimeout : PendingSocketError(fd);
    } else {
      error = kDeviceUnavailable;  // refused, unreachable, ...
    }
  }
  if (error != 0) {
    close(fd);
    return error;
  }
  connected = fd;
  return 0;
}

// Reads and drops what the printer says (status, PJL answers), so that its
// answers never fill the connection; a reset is a printer that went away.
int DiscardPrinterAnswer(int fd) {
  char answer[512];
  for (;;) {
    const ssize_t n = recv(fd, answer, sizeof answer, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return kDeviceUnavailable;
  }
}

// The printer has the whole job once it has acknowledged every byte and the
// end of the stream.
int WaitUntilTaken(int fd, double deadline) {
  for (;;) {
    if (const int error = PendingSocketError(fd)) return error;
    int unacknowledged = 0;
    if (ioctl(fd, SIOCOUTQ, &unacknowledged) != 0) return kDeviceUnavailable;
    if (unacknowledged == 0) return 0;
    if (MonotonicNow() >= deadline) return kDeviceTimeout;
    if (const int error = DiscardPrinterAnswer(fd)) return error;
    PauseFor(std::min(kFinishPollSeconds, deadline - MonotonicNow()));
  }
}

}  // namespace

int OpenSocketPort(PrinterPort& port, const std::string& host, const std::string& service) {
  const double deadline = MonotonicNow() + port.timeoutSeconds;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return kDeviceUnavailable;
  int error = kDeviceUnavailable;
  for (const addrinfo* address = found; address; address = address->ai_next) {
    error = ConnectWithin(*address, deadline, port.fd);
    if (error == 0 || error == kDeviceTimeout) break;
  }
  freeaddrinfo(found);
  return error;
}

int FinishSocketPort(PrinterPort& port) {
  if (port.fd < 0) return 0;
  const double deadline = MonotonicNow() + port.timeoutSeconds;
  const int error = shutdown(port.fd, SHUT_WR) == 0 ? WaitUntilTaken(port.fd, deadline) : kDeviceUnavailable;
  close(port.fd);
  port.fd = -1;
  return error;
}

void CloseSocketPort(PrinterPort& port) {
  if (port.fd < 0) return;
  // Unread answers would turn the close into a reset that drops what is
  // still on its way to the printer.
  DiscardPrinterAnswer(port.fd);
  close(port.fd);
  port.fd = -1;
}

}  // namespace lumvar
