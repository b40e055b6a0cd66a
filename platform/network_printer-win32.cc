// A network printer on a raw TCP connection, through Winsock, which is
// loaded only when a socket:// printer is used.
// Winsock's headers come before windows.h, which would bring the old ones.
#include <winsock2.h>
#include <ws2tcpip.h>
// (after them)
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/run_error.h"
#include "platform/network_printer.h"
#include "platform/port_handle-win32.h"

namespace lumvar {

// clang-format off
#define LUMVAR_WINSOCK_FUNCTIONS(X)                                                      \
  X(WSAStartup) X(WSAGetLastError) X(getaddrinfo) X(freeaddrinfo) X(socket)              \
  X(ioctlsocket) X(connect) X(select) X(getsockopt) X(send) X(recv) X(shutdown)           \
  X(closesocket) X(__WSAFDIsSet)
// clang-format on

struct WinsockLibrary {
#define LUMVAR_WINSOCK_POINTER(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  LUMVAR_WINSOCK_FUNCTIONS(LUMVAR_WINSOCK_POINTER)
#undef LUMVAR_WINSOCK_POINTER
};

namespace {

using Clock = std::chrono::steady_clock;

// Loaded once for the run and kept.
const WinsockLibrary* LoadWinsock() {
  static WinsockLibrary winsock;
  static bool loaded = false;
  if (loaded) return &winsock;
  HMODULE library = LoadLibraryA("ws2_32.dll");
  if (!library) return nullptr;
  bool complete = true;
#define LUMVAR_WINSOCK_LOOKUP(name)                                                                            \
  winsock.name = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void*>(GetProcAddress(library, #name))); \
  complete = complete && winsock.name;
  LUMVAR_WINSOCK_FUNCTIONS(LUMVAR_WINSOCK_LOOKUP)
#undef LUMVAR_WINSOCK_LOOKUP
  WSADATA data{};
  if (!complete || winsock.WSAStartup(MAKEWORD(2, 2), &data) != 0) return nullptr;
  loaded = true;
  return &winsock;
}

// The lookup runs on a thread of its own, so that the wait for it can end
// at the time-out; a lookup still running then is left to finish alone.
struct NameLookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int error = 0;
  addrinfo* found = nullptr;
};

int LookUpWithin(const WinsockLibrary& ws, const std::string& host, const std::string& service,
                 Clock::time_point deadline, addrinfo*& found) {
  auto lookup = std::make_shared<NameLookup>();
  std::thread([lookup, &ws, host, service] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* result = nullptr;
    const int error = ws.getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
    const std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->error = error;
    lookup->found = result;
    lookup->finished = true;
    lookup->done.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(lookup->mutex);
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) return kDeviceTimeout;
  found = lookup->found;
  return lookup->error == 0 ? 0 : kDeviceUnavailable;
}

timeval Until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  const long long micro = left > 0 ? left : 0;
  return timeval{static_cast<long>(micro / 1'000'000), static_cast<long>(micro % 1'000'000)};
}

// 1 ready, 0 time-out, -1 error.
int WaitFor(const WinsockLibrary& ws, SOCKET s, bool write, Clock::time_point deadline) {
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  timeval wait = Until(deadline);
  const int n = ws.select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &wait);
  if (n < 0) return -1;
  if (n == 0) return 0;
  return ws.__WSAFDIsSet(s, &failed) ? -1 : 1;
}

int ConnectWithin(const WinsockLibrary& ws, const addrinfo& address, Clock::time_point deadline, SOCKET& connected) {
  const SOCKET s = ws.socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (s == INVALID_SOCKET) return kDeviceUnavailable;
  u_long nonBlocking = 1;
  ws.ioctlsocket(s, FIONBIO, &nonBlocking);
  int error = 0;
  if (ws.connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    if (ws.WSAGetLastError() != WSAEWOULDBLOCK) {
      error = kDeviceUnavailable;  // refused, unreachable, ...
    } else {
      const int ready = WaitFor(ws, s, true, deadline);
      error = ready == 0 ? kDeviceTimeout : ready < 0 ? kDeviceUnavailable : 0;
    }
  }
  if (error != 0) {
    ws.closesocket(s);
    return error;
  }
  connected = s;
  return 0;
}

SOCKET SocketOf(const PrinterPort& port) { return static_cast<SOCKET>(port.handle->socket); }

void Release(PrinterPort& port) {
  port.handle->winsock->closesocket(SocketOf(port));
  delete port.handle;
  port.handle = nullptr;
}

Clock::time_point DeadlineAfter(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

int OpenNetworkPrinter(PrinterPort& port, const std::string& host, const std::string& service) {
  const WinsockLibrary* ws = LoadWinsock();
  if (!ws) return kDeviceUnavailable;
  const Clock::time_point deadline = DeadlineAfter(port.timeoutSeconds);
  addrinfo* found = nullptr;
  if (const int error = LookUpWithin(*ws, host, service, deadline, found)) return error;
  int error = kDeviceUnavailable;
  SOCKET s = INVALID_SOCKET;
  for (const addrinfo* address = found; address; address = address->ai_next) {
    error = ConnectWithin(*ws, *address, deadline, s);
    if (error == 0 || error == kDeviceTimeout) break;
  }
  ws->freeaddrinfo(found);
  if (error == 0) {
    port.handle = new PortHandle;
    port.handle->socket = static_cast<std::uintptr_t>(s);
    port.handle->winsock = ws;
  }
  return error;
}

int WriteNetworkPrinter(PrinterPort& port, std::string_view bytes) {
  const WinsockLibrary& ws = *port.handle->winsock;
  const SOCKET s = SocketOf(port);
  Clock::time_point deadline = DeadlineAfter(port.timeoutSeconds);
  while (!bytes.empty()) {
    const int sent = ws.send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      deadline = DeadlineAfter(port.timeoutSeconds);
      continue;
    }
    if (ws.WSAGetLastError() != WSAEWOULDBLOCK) return kDeviceUnavailable;  // reset, aborted
    const int ready = WaitFor(ws, s, true, deadline);
    if (ready == 0) return kDeviceTimeout;
    if (ready < 0) return kDeviceUnavailable;
  }
  return 0;
}

// Windows tells no count of unacknowledged bytes: the end of the job is the
// printer closing its side after the end of the stream, within the
// time-out from its last sign of life.
int FinishNetworkPrinter(PrinterPort& port) {
  if (!port.handle) return 0;
  const WinsockLibrary& ws = *port.handle->winsock;
  const SOCKET s = SocketOf(port);
  int error = ws.shutdown(s, SD_SEND) == 0 ? -1 : kDeviceUnavailable;
  Clock::time_point deadline = DeadlineAfter(port.timeoutSeconds);
  while (error < 0) {
    const int ready = WaitFor(ws, s, false, deadline);
    if (ready == 0) {
      error = kDeviceTimeout;
      break;
    }
    char answer[512];
    const int n = ready < 0 ? -1 : ws.recv(s, answer, sizeof answer, 0);
    if (n == 0) error = 0;  // the printer has it all
    if (n < 0 && ws.WSAGetLastError() != WSAEWOULDBLOCK) error = kDeviceUnavailable;
    if (n > 0) deadline = DeadlineAfter(port.timeoutSeconds);
  }
  Release(port);
  return error;
}

void CloseNetworkPrinter(PrinterPort& port) {
  if (port.handle) Release(port);
}

}  // namespace lumvar
