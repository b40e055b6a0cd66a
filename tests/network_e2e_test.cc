// The real binary printing to network printers on loopback: listeners that
// take the job, refuse it, never read it or hang up in the middle.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/console_texts.h"
#include "tests/memory_printer.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::EndsWith;
using testing::ExpectedStream;
using testing::Report;
using testing::RunLumvar;
using testing::RunOutcome;

struct Listener {
  int fd = -1;
  int port = 0;
};

// receiveBuffer > 0 keeps the printer's window small, so that a long job
// cannot all be taken by the system on the printer's behalf.
Listener Listen(int family, int receiveBuffer = 0) {
  Listener listener;
  listener.fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener.fd < 0) return listener;
  if (receiveBuffer > 0) setsockopt(listener.fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_storage storage{};
  socklen_t size = 0;
  if (family == AF_INET) {
    auto* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof *address;
  } else {
    auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
    address->sin6_family = AF_INET6;
    address->sin6_addr = in6addr_loopback;
    size = sizeof *address;
  }
  auto* address = reinterpret_cast<sockaddr*>(&storage);
  if (bind(listener.fd, address, size) != 0 || listen(listener.fd, 4) != 0 ||
      getsockname(listener.fd, address, &size) != 0) {
    close(listener.fd);
    listener.fd = -1;
    return listener;
  }
  listener.port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                          : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
  return listener;
}

int AcceptWithin(int fd, int milliseconds) {
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, milliseconds) != 1) return -1;
  return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

struct Received {
  std::string bytes;
  bool endOfStream = false;  // the sender closed its side cleanly
};

// Reads up to limit bytes, or to the end of the stream.
Received ReadFrom(int connection, std::size_t limit = std::string::npos) {
  Received received;
  char buffer[4096];
  while (received.bytes.size() < limit) {
    pollfd ready{connection, POLLIN, 0};
    if (poll(&ready, 1, 10000) != 1) break;
    const std::size_t want = std::min(sizeof buffer, limit - received.bytes.size());
    const ssize_t n = recv(connection, buffer, want, 0);
    if (n == 0) received.endOfStream = true;
    if (n <= 0) break;
    received.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

// A failure that shows either while a byte is sent or at the end of the job,
// as the system's buffers decide.
bool ReportedWhileSendingOrAtTheEnd(const std::string& output, const std::string& error) {
  return EndsWith(output, Report(error, "0032:0003")) || EndsWith(output, Report(error, "0032:0004"));
}

std::string SocketPrinter(const std::string& host, int port) { return "socket://" + host + ":" + std::to_string(port); }

// Accepts one connection and reads it to its end.
Received TakeOneJob(const Listener& listener, const std::string& host) {
  Received received;
  std::thread printer([&] {
    const int connection = AcceptWithin(listener.fd, 10000);
    if (connection < 0) return;
    received = ReadFrom(connection);
    close(connection);
  });
  const RunOutcome outcome = RunLumvar({"A", "/HP"}, {{"LUMVAR_PRINTER", SocketPrinter(host, listener.port)}});
  printer.join();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, BannerText());
  return received;
}

TEST(NetworkEndToEndTest, ListenerReceivesTheWholeJob) {
  for (const auto& [family, host] : {std::pair{AF_INET, "127.0.0.1"}, std::pair{AF_INET6, "[::1]"}}) {
    SCOPED_TRACE(host);
    Listener listener = Listen(family);
    if (listener.fd < 0) {
      ADD_FAILURE() << "no loopback listener for " << host;
      continue;
    }
    const Received received = TakeOneJob(listener, host);
    close(listener.fd);
    EXPECT_EQ(received.bytes.size(), 92u);
    EXPECT_EQ(received.bytes, ExpectedStream("A", true));
    EXPECT_TRUE(received.endOfStream);
  }
}

// The label goes to the socket in one write (or a few), not a byte at a
// time.
TEST(NetworkEndToEndTest, ALabelGoesInAFewWrites) {
  if (const std::string missing = testing::WriteTracingMissing(); !missing.empty()) LUMVAR_SKIP(missing);
  Listener listener = Listen(AF_INET);
  ASSERT_GE(listener.fd, 0) << "no loopback listener";
  Received received;
  std::thread printer([&] {
    const int connection = AcceptWithin(listener.fd, 10000);
    if (connection < 0) return;
    received = ReadFrom(connection);
    close(connection);
  });
  const testing::TracedRun traced = testing::RunTracingWrites(
      testing::MakeRun({"HELLO", "/HP"}, {{"LUMVAR_PRINTER", SocketPrinter("127.0.0.1", listener.port)}}),
      "127.0.0.1:" + std::to_string(listener.port) + "]");
  printer.join();
  close(listener.fd);
  EXPECT_EQ(traced.outcome.status, 0);
  EXPECT_EQ(received.bytes, ExpectedStream("HELLO", true));
  EXPECT_GE(traced.printerWrites, 1) << "strace saw no write to the printer";
  EXPECT_LE(traced.printerWrites, 4);
}

// A host name: the run looks it up and tries its addresses in turn.
TEST(NetworkEndToEndTest, HostNameIsLookedUp) {
  addrinfo* found = nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) LUMVAR_SKIP("the name localhost does not resolve here");
  freeaddrinfo(found);
  Listener listener = Listen(AF_INET);
  ASSERT_GE(listener.fd, 0);
  const Received received = TakeOneJob(listener, "localhost");
  close(listener.fd);
  EXPECT_EQ(received.bytes, ExpectedStream("A", true));
  EXPECT_TRUE(received.endOfStream);
}

TEST(NetworkEndToEndTest, RefusedConnectionIsUnavailable) {
  const int port = testing::UnusedLoopbackPort();
  ASSERT_GT(port, 0);
  for (const std::string& printer : {SocketPrinter("127.0.0.1", port), std::string("socket://127.0.0.1:0x10")}) {
    SCOPED_TRACE(printer);
    const RunOutcome outcome = RunLumvar({"A"}, {{"LUMVAR_PRINTER", printer}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0002"))) << outcome.output;
  }
}

// A printer that takes the connection but never a byte: the time-out ends
// the run, whether the wait is on a byte or on the end of the job.
TEST(NetworkEndToEndTest, ListenerThatNeverReadsTimesOut) {
  Listener listener = Listen(AF_INET, 4096);
  ASSERT_GE(listener.fd, 0);
  std::atomic<bool> runEnded = false;
  std::thread printer([&] {
    const int connection = AcceptWithin(listener.fd, 10000);
    testing::WaitUntil([&] { return runEnded.load(); });
    if (connection >= 0) close(connection);
  });
  const RunOutcome outcome =
      RunLumvar({std::string(3000, 'X')},
                {{"LUMVAR_PRINTER", SocketPrinter("127.0.0.1", listener.port)}, {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
  runEnded = true;
  printer.join();
  close(listener.fd);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(ReportedWhileSendingOrAtTheEnd(outcome.output, "Device timeout")) << outcome.output;
  EXPECT_GE(outcome.seconds, 0.2);
}

// A printer that answers no connection at all: neither takes nor refuses it.
TEST(NetworkEndToEndTest, NoConnectionWithinTheTimeout) {
  const testing::DeafListener listener;
  ASSERT_GT(listener.port, 0) << "no loopback listener with a socket filter";
  const RunOutcome outcome = RunLumvar(
      {"A"}, {{"LUMVAR_PRINTER", SocketPrinter("127.0.0.1", listener.port)}, {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Device timeout", "0032:0002"))) << outcome.output;
  EXPECT_GE(outcome.seconds, 0.2);
}

// A printer that hangs up after a few bytes has not taken the job.
TEST(NetworkEndToEndTest, ListenerThatClosesEarlyIsUnavailable) {
  Listener listener = Listen(AF_INET, 4096);
  ASSERT_GE(listener.fd, 0);
  Received received;
  std::thread printer([&] {
    const int connection = AcceptWithin(listener.fd, 10000);
    if (connection < 0) return;
    received = ReadFrom(connection, 10);
    close(connection);
  });
  const std::string text(3000, 'X');
  const RunOutcome outcome = RunLumvar(
      {text}, {{"LUMVAR_PRINTER", SocketPrinter("127.0.0.1", listener.port)}, {"LUMVAR_PRINTER_TIMEOUT", "60"}});
  printer.join();
  close(listener.fd);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(ReportedWhileSendingOrAtTheEnd(outcome.output, "Device unavailable")) << outcome.output;
  EXPECT_EQ(received.bytes, ExpectedStream(text, false).substr(0, 10));
  EXPECT_LT(outcome.seconds, 30) << "it waited for the time-out";
}

// A printer that takes the end of a long job slowly, but without pause, is
// no time-out: the time-out counts from the last progress.
TEST(NetworkEndToEndTest, SlowPrinterAtTheEndIsNoTimeout) {
  Listener listener = Listen(AF_INET, 4096);
  ASSERT_GE(listener.fd, 0);
  const std::string text(8000, 'X');
  const std::string stream = ExpectedStream(text, false);
  Received received;
  std::atomic<pid_t> pid = 0;
  std::atomic<bool> runEnded = false;
  std::thread printer([&] {
    const int connection = AcceptWithin(listener.fd, 10000);
    if (connection < 0) return;
    char buffer[4096];
    for (;;) {
      // Each block is taken only once lumvar waits for the printer, and
      // after a stall: the printer's own pace, a tenth of the time-out.
      testing::WaitUntil([&] { return runEnded || (pid != 0 && testing::IsAsleep(pid)); });
      if (!runEnded) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(connection);
  });
  testing::LumvarRun run = testing::MakeRun(
      {text}, {{"LUMVAR_PRINTER", SocketPrinter("127.0.0.1", listener.port)}, {"LUMVAR_PRINTER_TIMEOUT", "1"}});
  run.started = [&pid](pid_t started) { pid = started; };
  const RunOutcome outcome = RunLumvar(run);
  runEnded = true;
  printer.join();
  close(listener.fd);
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_GT(outcome.seconds, 1.5) << "the printer was not slow enough to tell";
  EXPECT_EQ(received.bytes, stream);
}

// A name server that never answers: the lookup is bounded by the time-out
// too. The run gets a resolver configuration of its own in a mount
// namespace, naming a loopback "server" that reads and never answers.
TEST(NetworkEndToEndTest, NameServerThatNeverAnswersTimesOut) {
  if (const std::string missing = testing::PrivateMountsMissing(); !missing.empty()) LUMVAR_SKIP(missing);
  if (access("/etc/resolv.conf", F_OK) != 0) LUMVAR_SKIP("there is no /etc/resolv.conf to stand in for");
  const testing::SilentNameServer server;
  ASSERT_FALSE(server.address.empty()) << "no loopback address has port 53 free";
  testing::TempDir dir;
  {
    std::ofstream conf(dir.File("resolv.conf"));
    conf << "nameserver " << server.address << "\noptions timeout:30 attempts:1\n";
  }
  testing::LumvarRun run = testing::MakeRun(
      {"A"}, {{"LUMVAR_PRINTER", "socket://printer.lumvar-test.invalid"}, {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
  run.wrapper = testing::InPrivateMounts("mount --bind \"$1\" /etc/resolv.conf", {dir.File("resolv.conf")});
  const RunOutcome outcome = RunLumvar(run);
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_TRUE(EndsWith(outcome.output, Report("Device timeout", "0032:0002"))) << outcome.output;
  EXPECT_GE(outcome.seconds, 0.2);
}

}  // namespace
}  // namespace lumvar
