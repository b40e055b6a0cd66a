#include "tests/fake_ipp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace lumvar::testing {
namespace {

constexpr int kPollMilliseconds = 20;  // how soon a connection notices the stop
// Well within the tests' time-outs, so that the answer keeps coming; the
// whole answer takes seconds, far longer than any of them.
constexpr auto kTricklePause = std::chrono::milliseconds(40);
constexpr int kJobId = 42;

// One connection: bytes received but not yet taken, and the way to more.
struct Connection {
  FakeIppServer& server;
  int fd = -1;
  std::string pending;
};

// Waits for more bytes; false at the end of the stream or at the stop.
bool Fill(Connection& c) {
  while (!c.server.stopping) {
    pollfd ready{c.fd, POLLIN, 0};
    const int polled = poll(&ready, 1, kPollMilliseconds);
    if (polled == 0) continue;
    if (polled < 0) return false;
    char buffer[4096];
    const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    c.pending.append(buffer, static_cast<std::size_t>(n));
    std::lock_guard lock(c.server.mutex);
    c.server.log.lastReceived = std::chrono::steady_clock::now();
    return true;
  }
  return false;
}

bool ReadLine(Connection& c, std::string& line) {
  std::size_t end;
  while ((end = c.pending.find("\r\n")) == std::string::npos)
    if (!Fill(c)) return false;
  line = c.pending.substr(0, end);
  c.pending.erase(0, end + 2);
  return true;
}

bool ReadExactly(Connection& c, std::size_t size, std::string& out) {
  while (c.pending.size() < size)
    if (!Fill(c)) return false;
  out.append(c.pending, 0, size);
  c.pending.erase(0, size);
  return true;
}

struct RequestHead {
  bool chunked = false;
  std::size_t contentLength = 0;
  bool expectsContinue = false;
  bool authorized = false;
};

bool ReadHead(Connection& c, RequestHead& head) {
  std::string line;
  if (!ReadLine(c, line)) return false;  // the request line
  while (ReadLine(c, line)) {
    if (line.empty()) return true;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    if (strcasecmp(name.c_str(), "Content-Length") == 0) head.contentLength = std::strtoul(value.c_str(), nullptr, 10);
    if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) head.chunked = strcasecmp(value.c_str(), "chunked") == 0;
    if (strcasecmp(name.c_str(), "Expect") == 0) head.expectsContinue = true;
    if (strcasecmp(name.c_str(), "Authorization") == 0) head.authorized = !value.empty();
  }
  return false;
}

// The body as it arrives, chunked or of a known length.
struct BodyReader {
  bool chunked = false;
  std::size_t left = 0;  // of the body, or of the current chunk
  bool ended = false;
};

// Reads until out holds want more bytes or the body has ended.
bool ReadBody(Connection& c, BodyReader& body, std::string& out, std::size_t want) {
  const std::size_t goal = want == std::string::npos ? want : out.size() + want;
  while (!body.ended && out.size() < goal) {
    if (body.left == 0) {
      if (!body.chunked) {
        body.ended = true;
        break;
      }
      std::string line;
      if (!ReadLine(c, line)) return false;
      if (line.empty()) continue;  // the end of the chunk before
      body.left = std::strtoul(line.c_str(), nullptr, 16);
      if (body.left == 0) {
        while (ReadLine(c, line) && !line.empty()) {
        }
        body.ended = true;
        break;
      }
    }
    const std::size_t take = std::min(body.left, goal - out.size());
    if (!ReadExactly(c, take, out)) return false;
    body.left -= take;
  }
  return true;
}

unsigned Number(const std::string& bytes, std::size_t at, int size) {
  unsigned value = 0;
  for (int i = 0; i < size; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// Makes message hold at least size bytes; false if the body ends first.
bool Need(Connection& c, BodyReader& body, std::string& message, std::size_t size) {
  if (message.size() < size && !ReadBody(c, body, message, size - message.size())) return false;
  return message.size() >= size;
}

// Reads the IPP message's attributes (into seen) up to their end tag.
bool ReadAttributes(Connection& c, BodyReader& body, std::string& message, IppRequestSeen& seen) {
  std::size_t at = 8;  // after the version, the operation and the request id
  std::string name;
  for (;;) {
    if (!Need(c, body, message, at + 1)) return false;
    const auto tag = static_cast<unsigned char>(message[at++]);
    if (tag == 0x03) return true;  // the end of the attributes
    if (tag < 0x10) continue;      // a group
    for (const bool isName : {true, false}) {
      if (!Need(c, body, message, at + 2)) return false;
      const std::size_t size = Number(message, at, 2);
      if (!Need(c, body, message, at + 2 + size)) return false;
      const std::string text = message.substr(at + 2, size);
      at += 2 + size;
      if (isName && !text.empty()) name = text;  // empty: another value of the same attribute
      if (!isName && !seen.attributes.count(name)) seen.attributes[name] = text;
    }
  }
}

void AppendNumber(std::string& out, unsigned value, int size) {
  for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

void AppendAttribute(std::string& out, int tag, const std::string& name, const std::string& value) {
  out.push_back(static_cast<char>(tag));
  AppendNumber(out, static_cast<unsigned>(name.size()), 2);
  out += name;
  AppendNumber(out, static_cast<unsigned>(value.size()), 2);
  out += value;
}

std::string IntegerValue(int value) {
  std::string bytes;
  AppendNumber(bytes, static_cast<unsigned>(value), 4);
  return bytes;
}

// A successful answer: the job for the job operations, the default printer.
std::string IppAnswer(int operation, int requestId) {
  std::string body;
  AppendNumber(body, 0x0200, 2);  // IPP 2.0
  AppendNumber(body, 0x0000, 2);  // successful-ok
  AppendNumber(body, static_cast<unsigned>(requestId), 4);
  body.push_back(0x01);  // operation attributes
  AppendAttribute(body, 0x47, "attributes-charset", "utf-8");
  AppendAttribute(body, 0x48, "attributes-natural-language", "en");
  if (operation == kIppCreateJob || operation == kIppSendDocument) {
    body.push_back(0x02);  // job attributes
    AppendAttribute(body, 0x21, "job-id", IntegerValue(kJobId));
    AppendAttribute(body, 0x23, "job-state", IntegerValue(3));  // pending
  } else if (operation == kIppGetDefault) {
    body.push_back(0x04);  // printer attributes
    AppendAttribute(body, 0x42, "printer-name", "fake");
  }
  body.push_back(0x03);
  return body;
}

// A refusal, as cupsd answers a request it cannot carry out.
std::string IppRefusal(int requestId) {
  std::string body;
  AppendNumber(body, 0x0200, 2);  // IPP 2.0
  AppendNumber(body, 0x0500, 2);  // server-error-internal-error
  AppendNumber(body, static_cast<unsigned>(requestId), 4);
  body.push_back(0x01);  // operation attributes
  AppendAttribute(body, 0x47, "attributes-charset", "utf-8");
  AppendAttribute(body, 0x48, "attributes-natural-language", "en");
  body.push_back(0x03);
  return body;
}

std::string HttpAnswer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Waits until the server stops, or for the pause if it is shorter.
void WaitForStop(FakeIppServer& server, std::chrono::milliseconds pause = std::chrono::hours(1)) {
  std::unique_lock lock(server.mutex);
  server.stopped.wait_for(lock, pause, [&] { return server.stopping.load(); });
}

ServerConduct ConductFor(const FakeIppServer& server, int operation) {
  const auto found = server.plan.conduct.find(operation);
  return found == server.plan.conduct.end() ? ServerConduct::kAnswer : found->second;
}

void Record(FakeIppServer& server, const IppRequestSeen& seen) {
  std::lock_guard lock(server.mutex);
  server.log.requests.push_back(seen);
}

void RecordDocument(FakeIppServer& server, const std::string& data, bool ended) {
  std::lock_guard lock(server.mutex);
  server.log.document += data;
  server.log.documentEnded = ended;
}

// Serves one request; false when the connection is done with.
bool ServeRequest(Connection& c) {
  FakeIppServer& server = c.server;
  RequestHead head;
  if (!ReadHead(c, head)) return false;
  BodyReader body{head.chunked, head.chunked ? 0 : head.contentLength, false};
  std::string message;
  // The operation is known from the first 8 bytes: only then can the
  // server tell how to behave, as the continue answer would come earlier.
  if (head.expectsContinue && !SendAll(c.fd, "HTTP/1.1 100 Continue\r\n\r\n")) return false;
  if (!Need(c, body, message, 8)) return false;
  IppRequestSeen seen;
  seen.operation = static_cast<int>(Number(message, 2, 2));
  seen.authorized = head.authorized;
  const int requestId = static_cast<int>(Number(message, 4, 4));
  const ServerConduct conduct = ConductFor(server, seen.operation);
  if (conduct == ServerConduct::kStopReading) {
    Record(server, seen);
    WaitForStop(server);
    return false;
  }
  if (!ReadAttributes(c, body, message, seen)) return false;
  Record(server, seen);
  std::string data;
  const bool read = ReadBody(c, body, data, std::string::npos);
  if (seen.operation == kIppSendDocument) RecordDocument(server, data, read && body.ended);
  if (!read) return false;

  switch (conduct) {
    case ServerConduct::kAnswer: return SendAll(c.fd, HttpAnswer(IppAnswer(seen.operation, requestId)));
    case ServerConduct::kNeverAnswer: WaitForStop(server); return false;
    case ServerConduct::kCloseWithoutAnswer: return false;
    case ServerConduct::kDemandPassword:
      return SendAll(c.fd,
                     "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\"\r\n"
                     "Content-Length: 0\r\n\r\n");
    case ServerConduct::kTrickleAnswer: {
      const std::string answer = HttpAnswer(IppAnswer(seen.operation, requestId));
      for (const char byte : answer) {
        if (server.stopping || !SendAll(c.fd, std::string(1, byte))) return false;
        WaitForStop(server, kTricklePause);
      }
      return true;
    }
    case ServerConduct::kWithholdBody: {
      const std::string answer = HttpAnswer(IppAnswer(seen.operation, requestId));
      SendAll(c.fd, answer.substr(0, answer.find("\r\n\r\n") + 4));
      WaitForStop(server);
      return false;
    }
    case ServerConduct::kRefuse: return SendAll(c.fd, HttpAnswer(IppRefusal(requestId)));
    case ServerConduct::kStopReading: break;
  }
  return false;
}

void ServeConnection(FakeIppServer& server, int fd) {
  Connection c{server, fd, {}};
  if (server.plan.readNothing) {
    WaitForStop(server);
    return;
  }
  while (ServeRequest(c)) {
  }
  // Hung up at once, or held open until the stop: shutdown, not close, so
  // that the descriptor stays the server's until Stop closes it.
  shutdown(fd, SHUT_RDWR);
}

void AcceptConnections(FakeIppServer& server) {
  while (!server.stopping) {
    pollfd ready{server.listener, POLLIN, 0};
    if (poll(&ready, 1, kPollMilliseconds) <= 0) continue;
    const int fd = accept4(server.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(server.mutex);
    ++server.log.connections;
    server.connectionFds.push_back(fd);
    server.workers.emplace_back(ServeConnection, std::ref(server), fd);
  }
}

}  // namespace

FakeIppServer::FakeIppServer(IppServerPlan givenPlan) : plan(std::move(givenPlan)) {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (plan.receiveBuffer > 0)
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &plan.receiveBuffer, sizeof plan.receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return;
  port = ntohs(address.sin_port);
  acceptor = std::thread(AcceptConnections, std::ref(*this));
}

FakeIppServer::~FakeIppServer() { Stop(); }

std::string FakeIppServer::Address() const { return "127.0.0.1:" + std::to_string(port); }

IppServerLog FakeIppServer::Stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  stopped.notify_all();
  if (acceptor.joinable()) acceptor.join();
  for (std::thread& worker : workers) worker.join();
  workers.clear();
  for (const int fd : connectionFds) close(fd);
  connectionFds.clear();
  if (listener >= 0) close(listener);
  listener = -1;
  std::lock_guard lock(mutex);
  return log;
}

}  // namespace lumvar::testing
