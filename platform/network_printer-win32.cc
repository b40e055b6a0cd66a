// A network printer on a raw TCP connection, through Winsock, which is
// loaded only when a socket:// printer is used.
// Winsock's headers come before windows.h, which would bring the old ones.
#include <winsock2.h>
#include <ws2tcpip.h>
// (after them)
#include <windows.h>

#include <algorithm>
#include <string>

#include "base/run_error.h"
#include "platform/deadline-win32.h"
#include "platform/network_printer.h"
#include "platform/port_handle.h"
#include "platform/shared_library.h"

namespace lumvar {

// clang-format off
#define LUMVAR_WINSOCK_FUNCTIONS(X)                                                      \
  X(WSAStartup) X(WSAGetLastError) X(getaddrinfo) X(freeaddrinfo) X(socket)              \
  X(ioctlsocket) X(connect) X(select) X(setsockopt) X(send) X(recv) X(shutdown)           \
  X(closesocket) X(__WSAFDIsSet) X(WSAIoctl)
// clang-format on

struct WinsockLibrary {
  LUMVAR_WINSOCK_FUNCTIONS(LUMVAR_FUNCTION_POINTER)
};

namespace {

// What the system may hold of the job beyond what the printer has taken. A
// system without SIO_TCP_INFO tells no count of unacknowledged bytes: a
// small send buffer makes the printer's progress show as the progress of
// sending, and leaves little for the end of the job.
constexpr int kSendBufferBytes = 4096;
// SIO_TCP_INFO and its answer, version 0, as Windows 10 1703 and later
// have them; the headers state them only for a build aimed at those.
constexpr DWORD kTcpInfoControl = _WSAIORW(IOC_VENDOR, 39);
struct TcpInfoV0 {
  int state;
  ULONG mss;
  ULONG64 connectionTimeMs;
  BOOLEAN timestampsEnabled;
  ULONG rttUs;
  ULONG minRttUs;
  ULONG bytesInFlight;  // sent, not yet acknowledged
  ULONG cwnd;
  ULONG sndWnd;
  ULONG rcvWnd;
  ULONG rcvBuf;
  ULONG64 bytesOut;
  ULONG64 bytesIn;
  ULONG bytesReordered;
  ULONG bytesRetrans;
  ULONG fastRetrans;
  ULONG dupAcksIn;
  ULONG timeoutEpisodes;
  UCHAR synRetrans;
};

// Bytes go to the system a chunk at a time, not in a call for each byte.
constexpr std::size_t kChunkBytes = 512;

// Loaded once for the run and kept.
bool FindWinsockFunctions(void* library, WinsockLibrary& table) {
  bool found = true;
  LUMVAR_WINSOCK_FUNCTIONS(LUMVAR_FIND_FUNCTION)
  return found;
}

const WinsockLibrary* LoadWinsock() {
  static WinsockLibrary winsock;
  static bool loaded = false;
  if (loaded) return &winsock;
  WSADATA data{};
  if (!LoadFunctions("ws2_32.dll", winsock, FindWinsockFunctions) || winsock.WSAStartup(MAKEWORD(2, 2), &data) != 0)
    return nullptr;
  loaded = true;
  return &winsock;
}

// The lookup cannot be cancelled: one still running at the time-out is left
// to finish alone.
int LookUpWithin(const WinsockLibrary& ws, const std::string& host, const std::string& service,
                 Clock::time_point deadline, addrinfo*& found) {
  struct Lookup {
    int error = 0;
    addrinfo* found = nullptr;
  };
  const std::optional<Lookup> lookup = RunWithin<Lookup>(
      [&ws, host, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        Lookup result;
        result.error = ws.getaddrinfo(host.c_str(), service.c_str(), &hints, &result.found);
        return result;
      },
      [&ws](Lookup& late) {
        if (late.error == 0) ws.freeaddrinfo(late.found);
      },
      deadline);
  if (!lookup) return kDeviceTimeout;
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
  const int sendBuffer = kSendBufferBytes;
  ws.setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBuffer), sizeof sendBuffer);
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

SOCKET SocketOf(const NetworkConnection& printer) { return static_cast<SOCKET>(printer.socket); }

// What the printer has acknowledged, from the system's count of what it
// sent and what is still unacknowledged (never counting a retransmitted
// byte as more). Without SIO_TCP_INFO (before Windows 10 1703, Wine) only
// what the system took is known.
void UpdateAccount(NetworkConnection& printer) {
  PortDelivery& account = printer.account;
  DWORD version = 0;
  TcpInfoV0 info{};
  DWORD size = 0;
  if (printer.winsock->WSAIoctl(SocketOf(printer), kTcpInfoControl, &version, sizeof version, &info, sizeof info, &size,
                                nullptr, nullptr) != 0 ||
      size < sizeof info) {
    if (!account.acknowledged) account.delivered = account.taken;
    return;
  }
  const std::uint64_t unconfirmed = std::uint64_t{info.bytesInFlight} + info.bytesRetrans;
  const std::uint64_t confirmed = info.bytesOut > unconfirmed ? info.bytesOut - unconfirmed : 0;
  account.acknowledged = true;
  account.delivered = std::max(account.delivered, std::min(confirmed, account.taken));
}

// Hands the unsent bytes to the system. The time-out counts from the last
// byte it took.
int SendUnsent(NetworkConnection& printer, double timeoutSeconds) {
  const WinsockLibrary& ws = *printer.winsock;
  const SOCKET s = SocketOf(printer);
  std::string& unsent = printer.unsent;
  std::size_t sent = 0;
  Clock::time_point deadline = DeadlineAfter(timeoutSeconds);
  int error = 0;
  while (sent < unsent.size() && error == 0) {
    const int n = ws.send(s, unsent.data() + sent, static_cast<int>(unsent.size() - sent), 0);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      printer.account.taken += static_cast<std::size_t>(n);
      deadline = DeadlineAfter(timeoutSeconds);
    } else if (const int failure = ws.WSAGetLastError(); failure != WSAEWOULDBLOCK) {
      error = kDeviceUnavailable;  // reset, aborted
      printer.account.reset = failure == WSAECONNRESET || failure == WSAECONNABORTED;
    } else if (const int ready = WaitFor(ws, s, true, deadline); ready <= 0) {
      error = ready == 0 ? kDeviceTimeout : kDeviceUnavailable;
    }
  }
  unsent.erase(0, sent);
  UpdateAccount(printer);
  return error;
}

// Reads and drops what the printer has said (status, PJL answers): closing
// with answers unread would reset the connection, and the printer would
// drop what is still on its way. 0 at the end of what is there, 1 when the
// printer has closed its side, -1 when the connection is broken.
int DiscardPrinterAnswer(const WinsockLibrary& ws, SOCKET s) {
  char answer[512];
  for (;;) {
    const int n = ws.recv(s, answer, sizeof answer, 0);
    if (n > 0) continue;
    if (n == 0) return 1;
    return ws.WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  }
}

// The job has ended when the printer closes its side after the end of the
// stream. What it says meanwhile is read and dropped, and never extends the
// wait.
int WaitForPrinterClose(const WinsockLibrary& ws, SOCKET s, Clock::time_point deadline) {
  for (;;) {
    const int ready = WaitFor(ws, s, false, deadline);
    if (ready == 0) return kDeviceTimeout;
    const int answer = ready > 0 ? DiscardPrinterAnswer(ws, s) : -1;
    if (answer > 0) return 0;  // the printer has it all
    if (answer < 0) return kDeviceUnavailable;
  }
}

void ReleaseLock(NetworkConnection& printer) {
  if (!printer.lock) return;
  ReleaseMutex(printer.lock);
  CloseHandle(printer.lock);
  printer.lock = nullptr;
}

void Release(NetworkConnection& printer) {
  DiscardPrinterAnswer(*printer.winsock, SocketOf(printer));
  printer.winsock->closesocket(SocketOf(printer));
  ReleaseLock(printer);
}

// The lock of one printer: the jobs of one user in one session take turns
// at it (Local\, and the creator's default security, which lets no other
// user open it). Another user's object of that name is no hold on this
// user's jobs: it is passed by.
constexpr wchar_t kLockNamespace[] = L"Local\\";

// 1 held, 0 time-out; a lock whose holder ended without letting go is free.
int TakeLock(const std::string& name, Clock::time_point deadline, HANDLE& lock) {
  const std::wstring fullName = kLockNamespace + std::wstring(name.begin(), name.end());
  lock = CreateMutexW(nullptr, FALSE, fullName.c_str());
  if (!lock) return 1;  // another user's: passed by
  const DWORD waited = WaitForSingleObject(lock, MillisecondsUntil(deadline));
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return 1;
  CloseHandle(lock);
  lock = nullptr;
  return 0;
}

// In network byte order; Winsock's ntohs would be an import.
unsigned PortOf(const USHORT& networkOrder) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&networkOrder);
  return bytes[0] * 256u + bytes[1];
}

}  // namespace

std::string PrinterLockName(const sockaddr* address) {
  const unsigned char* bytes = nullptr;
  std::string host;
  unsigned port = 0;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    bytes = reinterpret_cast<const unsigned char*>(&v4->sin_addr);
    port = PortOf(v4->sin_port);
    host = std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
  } else {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    bytes = reinterpret_cast<const unsigned char*>(&v6->sin6_addr);
    port = PortOf(v6->sin6_port);
    constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(kMappedPrefix, kMappedPrefix + 12, bytes)) {
      // An IPv4 printer reached through IPv6 is the same printer.
      host = std::to_string(bytes[12]) + "." + std::to_string(bytes[13]) + "." + std::to_string(bytes[14]) + "." +
             std::to_string(bytes[15]);
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      for (int i = 0; i < 16; i += 2) {
        if (i > 0) host += ':';
        for (const unsigned char b : {bytes[i], bytes[i + 1]}) {
          host += kHex[b >> 4];
          host += kHex[b & 15];
        }
      }
      if (v6->sin6_scope_id != 0) host += "%" + std::to_string(v6->sin6_scope_id);
    }
  }
  return "lumvar printer " + host + " " + std::to_string(port);
}

int OpenNetworkPrinter(PrinterPort& port, const PrinterAddress& address) {
  if (!address.valid) return kDeviceUnavailable;
  const WinsockLibrary* ws = LoadWinsock();
  if (!ws) return kDeviceUnavailable;
  const Clock::time_point deadline = DeadlineAfter(port.timeoutSeconds);
  addrinfo* found = nullptr;
  if (const int error = LookUpWithin(*ws, address.host, address.port, deadline, found)) return error;
  int error = kDeviceUnavailable;
  SOCKET s = INVALID_SOCKET;
  HANDLE lock = nullptr;
  // Each address is its own printer, with its own lock, held from before
  // connecting: a printer that takes several connections at once would mix
  // the jobs.
  for (const addrinfo* candidate = found; candidate; candidate = candidate->ai_next) {
    if (!TakeLock(PrinterLockName(candidate->ai_addr), deadline, lock)) {
      error = kDeviceTimeout;
      break;
    }
    error = ConnectWithin(*ws, *candidate, deadline, s);
    if (error == 0) break;
    if (lock) {
      ReleaseMutex(lock);
      CloseHandle(lock);
      lock = nullptr;
    }
    if (error == kDeviceTimeout) break;
  }
  ws->freeaddrinfo(found);
  if (error != 0) return error;
  NetworkConnection printer;
  printer.socket = static_cast<std::uintptr_t>(s);
  printer.winsock = ws;
  printer.lock = lock;
  KeepOpen(port, std::move(printer));
  return 0;
}

int WriteToPort(NetworkConnection& printer, std::string_view bytes, double timeoutSeconds) {
  printer.unsent.append(bytes);
  return printer.unsent.size() < kChunkBytes ? 0 : SendUnsent(printer, timeoutSeconds);
}

// The time-out counts from the last progress of sending: the last byte that
// the system took, just before.
int FinishPort(NetworkConnection& printer, double timeoutSeconds) {
  const WinsockLibrary& ws = *printer.winsock;
  const SOCKET s = SocketOf(printer);
  int error = SendUnsent(printer, timeoutSeconds);
  if (error == 0) error = ws.shutdown(s, SD_SEND) == 0 ? 0 : kDeviceUnavailable;
  if (error == 0) error = WaitForPrinterClose(ws, s, DeadlineAfter(timeoutSeconds));
  if (error != 0) return error;  // the port stays, for the account, until aborted or closed
  // The printer closed its side after the end of the stream: it has read
  // it all.
  printer.account.acknowledged = true;
  printer.account.delivered = printer.account.taken;
  Release(printer);
  return 0;
}

void ClosePort(NetworkConnection& printer) { Release(printer); }

PortDelivery DeliveryOf(const NetworkConnection& printer) { return printer.account; }

// A reset, not a close: the system drops what it still holds instead of
// delivering it once lumvar has said it was not sent.
void AbortPort(NetworkConnection& printer) {
  const WinsockLibrary& ws = *printer.winsock;
  const SOCKET s = SocketOf(printer);
  UpdateAccount(printer);
  const linger reset{1, 0};
  ws.setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
  ws.closesocket(s);
  ReleaseLock(printer);
}

}  // namespace lumvar
