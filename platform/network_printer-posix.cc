#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/run_error.h"
#include "platform/deadline-posix.h"
#include "platform/name_lookup-posix.h"
#include "platform/network_printer.h"
#include "platform/port_handle.h"

namespace lumvar {
namespace {

// How often the end of a job looks whether the printer has taken it all.
constexpr double kFinishPollSeconds = 0.005;
// A lock name whose holder refuses a connection this often, this far
// apart, is not a job's lock.
constexpr int kMostRefusals = 3;
constexpr double kRefusalPauseSeconds = 0.002;
// How many names a lock may take, past names that others sit on.
constexpr int kLockNames = 4;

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
// end of the stream. A printer that keeps taking bytes has all the time it
// needs: the time-out counts from its last progress.
int WaitUntilTaken(int fd, double timeoutSeconds) {
  double deadline = MonotonicNow() + timeoutSeconds;
  int lastUnacknowledged = -1;
  for (;;) {
    if (const int error = PendingSocketError(fd)) return error;
    int unacknowledged = 0;
    if (ioctl(fd, SIOCOUTQ, &unacknowledged) != 0) return kDeviceUnavailable;
    if (unacknowledged == 0) return 0;
    if (lastUnacknowledged >= 0 && unacknowledged < lastUnacknowledged) deadline = MonotonicNow() + timeoutSeconds;
    lastUnacknowledged = unacknowledged;
    if (MonotonicNow() >= deadline) return kDeviceTimeout;
    if (const int error = DiscardPrinterAnswer(fd)) return error;
    PauseFor(std::min(kFinishPollSeconds, deadline - MonotonicNow()));
  }
}

// The name of the lock on the printer at the other end of a connection:
// its address and port as numbers, however the printer was named. An
// IPv4 address reached as an IPv4-mapped IPv6 address is the same printer,
// so it is named as IPv4.
std::string LockNameOf(int connected) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (getpeername(connected, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return {};
  sockaddr_in6 six{};
  if (peer.ss_family == AF_INET6 && size >= sizeof six) {
    std::memcpy(&six, &peer, sizeof six);
    if (IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) {
      sockaddr_in four{};
      four.sin_family = AF_INET;
      four.sin_port = six.sin6_port;
      std::memcpy(&four.sin_addr, six.sin6_addr.s6_addr + 12, sizeof four.sin_addr);
      peer = {};
      std::memcpy(&peer, &four, sizeof four);
      size = sizeof four;
    }
  }
  char host[NI_MAXHOST], service[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&peer), size, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return {};
  return std::string("lumvar printer ") + host + " " + service;
}

// What a job makes of a lock name that another socket has bound.
enum class Hold {
  kHonoured,  // a job's lock: wait until it ends
  kIgnored,   // nobody's lock that counts: pass it over
  kRefused,   // the name is free again, or its holder does not listen
};

// Any local user may bind any abstract name, so a hold counts only when its
// holder listens (a job's lock does, for this question) and is this run's
// own user or root: nobody else can make a job wait. On kHonoured, holder
// is a connection to the lock, which the system hangs up when the hold ends.
Hold AskHolder(const sockaddr_un& address, socklen_t size, int& holder) {
  holder = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (holder < 0) return Hold::kIgnored;
  Hold hold = Hold::kIgnored;  // a full queue too: not a job's lock, whose queue is long
  if (connect(holder, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    if (getsockopt(holder, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && (peer.uid == geteuid() || peer.uid == 0))
      return Hold::kHonoured;
  } else if (errno == ECONNREFUSED) {
    hold = Hold::kRefused;
  }
  close(holder);
  holder = -1;
  return hold;
}

// Waits until the holder's lock goes; false when the deadline comes first.
bool WaitForHoldToEnd(int holder, double deadline) {
  for (;;) {
    pollfd ended{holder, POLLIN, 0};
    const int polled = poll(&ended, 1, MillisecondsUntil(deadline));
    if (polled == 0) return false;
    if (polled > 0 || errno != EINTR) return true;
  }
}

// The abstract socket address of a lock name.
sockaddr_un LockAddressOf(const std::string& name, socklen_t& size) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The first byte stays 0: a name of the abstract namespace, no file.
  const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  return address;
}

// Jobs from this machine reach a network printer one at a time, also when
// it takes several connections at once. The lock is a listening socket
// bound to an abstract name: only one can hold a name, and the system lets
// go of it when the run ends, however it ends. A second job waits within
// the time-out, for a hold that counts (AskHolder). A name held by one that
// does not count is passed over for the next of a few, so that the jobs
// that may hold the lock still wait for each other.
int LockNetworkPrinter(int connected, double timeoutSeconds, int& lock) {
  const std::string name = LockNameOf(connected);
  if (name.empty()) return 0;  // no lock to be had: print as before
  const double deadline = MonotonicNow() + timeoutSeconds;
  for (int index = 0; index < kLockNames; ++index) {
    socklen_t size = 0;
    const sockaddr_un address = LockAddressOf(index == 0 ? name : name + " " + std::to_string(index), size);
    for (int refusals = 0; refusals < kMostRefusals;) {
      lock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (lock < 0) return 0;
      if (bind(lock, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
        listen(lock, SOMAXCONN);
        return 0;
      }
      const int error = errno;
      close(lock);
      lock = -1;
      if (error != EADDRINUSE) return 0;
      int holder = -1;
      const Hold hold = AskHolder(address, size, holder);
      if (hold == Hold::kIgnored) break;
      if (hold == Hold::kRefused) {
        // A job binds its name just before it listens; a holder still
        // refusing after that moment has passed holds nothing that counts.
        if (++refusals < kMostRefusals) PauseFor(kRefusalPauseSeconds);
        continue;
      }
      refusals = 0;
      const bool ended = WaitForHoldToEnd(holder, deadline);
      close(holder);
      if (!ended) return kDeviceTimeout;
    }
  }
  return 0;  // every name held by one that does not count: print without
}

void Release(NetworkConnection& printer) {
  if (printer.lock >= 0) close(printer.lock);
  close(printer.fd);
}

}  // namespace

int OpenNetworkPrinter(PrinterPort& port, const PrinterAddress& address) {
  if (!address.valid) return kDeviceUnavailable;
  const double deadline = MonotonicNow() + port.timeoutSeconds;
  addrinfo* found = nullptr;
  if (const int error = LookUpWithin(address.host, address.port, deadline, found)) return error;
  int error = kDeviceUnavailable;
  int fd = -1;
  for (const addrinfo* candidate = found; candidate; candidate = candidate->ai_next) {
    error = ConnectWithin(*candidate, deadline, fd);
    if (error == 0 || error == kDeviceTimeout) break;
  }
  freeaddrinfo(found);
  if (error != 0) return error;
  NetworkConnection printer{fd};
  if (const int locked = LockNetworkPrinter(fd, port.timeoutSeconds, printer.lock)) {
    Release(printer);
    return locked;
  }
  KeepOpen(port, printer);
  return 0;
}

int WriteToPort(NetworkConnection& printer, std::string_view bytes, double timeoutSeconds) {
  return WriteBytesToDescriptor(printer.fd, bytes, timeoutSeconds, printer.taken);
}

int FinishPort(NetworkConnection& printer, double timeoutSeconds) {
  printer.shutDown = shutdown(printer.fd, SHUT_WR) == 0;
  const int error = printer.shutDown ? WaitUntilTaken(printer.fd, timeoutSeconds) : kDeviceUnavailable;
  if (error == 0) Release(printer);  // else still open, for the account
  return error;
}

void ClosePort(NetworkConnection& printer) {
  // Unread answers would turn the close into a reset that drops what is
  // still on its way to the printer.
  DiscardPrinterAnswer(printer.fd);
  Release(printer);
}

// The printer's side has acknowledged every byte that has left the send
// queue. The end of the stream, once sent, takes a place in the queue of
// its own.
PortDelivery DeliveryOf(const NetworkConnection& printer) {
  PortDelivery delivery{printer.taken, false, printer.taken};
  int unacknowledged = 0;
  if (ioctl(printer.fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged < 0) return delivery;
  auto queued = static_cast<std::uint64_t>(unacknowledged);
  if (printer.shutDown && queued > 0) --queued;
  delivery.acknowledged = true;
  delivery.delivered = printer.taken - std::min(queued, printer.taken);
  // A connection that is closed although lumvar never closed it was reset
  // (or given up on by the system).
  tcp_info info{};
  socklen_t size = sizeof info;
  delivery.reset = getsockopt(printer.fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
  return delivery;
}

void AbortPort(NetworkConnection& printer) {
  // A reset drops the send queue: none of it reaches the printer later.
  const linger now{1, 0};
  setsockopt(printer.fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  Release(printer);
}

}  // namespace lumvar
