// Many runs of the real binary at once into one printer, as a batch script
// with xargs -P or & makes them: each job reaches the printer in one piece.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "tests/memory_printer.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::EndsWith;
using testing::ReadFile;
using testing::Report;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

constexpr int kJobs = 8;

// Texts of one length, each of its own letter: long enough that jobs sent
// byte by byte at the same time would mix.
std::string TextOf(int job) { return std::string(40, static_cast<char>('A' + job)); }

// Whether received is the jobs' streams one after another, in any order,
// each whole; why not, otherwise.
::testing::AssertionResult EachJobArrivedWhole(const std::string& received) {
  std::vector<std::string> jobs;
  for (int job = 0; job < kJobs; ++job) jobs.push_back(testing::ExpectedStream(TextOf(job), false));
  std::vector<bool> seen(kJobs, false);
  for (std::size_t at = 0; at < received.size();) {
    int found = -1;
    for (int job = 0; job < kJobs && found < 0; ++job)
      if (!seen[job] && received.compare(at, jobs[job].size(), jobs[job]) == 0) found = job;
    if (found < 0) return ::testing::AssertionFailure() << "no whole job begins at byte " << at;
    seen[found] = true;
    at += jobs[found].size();
  }
  for (int job = 0; job < kJobs; ++job)
    if (!seen[job]) return ::testing::AssertionFailure() << "the job of " << TextOf(job) << " is missing";
  return ::testing::AssertionSuccess();
}

// Starts every job at once and waits for all of them.
std::vector<RunOutcome> RunAtOnce(const std::string& printer) {
  std::vector<RunOutcome> outcomes(kJobs);
  std::vector<std::thread> runs;
  for (int job = 0; job < kJobs; ++job)
    runs.emplace_back([&outcomes, &printer, job] {
      outcomes[job] = RunLumvar({TextOf(job)}, {{"LUMVAR_PRINTER", printer}, {"LUMVAR_PRINTER_TIMEOUT", "60"}});
    });
  for (std::thread& run : runs) run.join();
  return outcomes;
}

void ExpectAllSucceeded(const std::vector<RunOutcome>& outcomes) {
  for (const RunOutcome& outcome : outcomes) {
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output.find(" in module "), std::string::npos) << outcome.output;
  }
}

// Reads fd into received until stop is set and nothing more comes.
void ReadUntilStopped(int fd, std::string& received, const std::atomic<bool>& stop) {
  char buffer[65536];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, 20);
    if (polled == 1 && (ready.revents & POLLIN)) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
    }
    if (stop) return;
  }
}

TEST(PrinterLockEndToEndTest, JobsIntoOneFileDoNotMix) {
  TempDir dir;
  const std::string file = dir.File("printer.prn");
  ExpectAllSucceeded(RunAtOnce(file));
  EXPECT_TRUE(EachJobArrivedWhole(ReadFile(file)));
}

TEST(PrinterLockEndToEndTest, JobsIntoOneFifoDoNotMix) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string received;
  std::atomic<bool> stop = false;
  std::thread reading(ReadUntilStopped, reader, std::ref(received), std::cref(stop));
  const std::vector<RunOutcome> outcomes = RunAtOnce(fifo);
  stop = true;
  reading.join();
  close(reader);
  ExpectAllSucceeded(outcomes);
  EXPECT_TRUE(EachJobArrivedWhole(received));
}

// A terminal as the printer: besides the bytes, its settings. A job that
// saved another job's raw settings would leave the terminal without
// output processing.
TEST(PrinterLockEndToEndTest, JobsIntoOneTerminalDoNotMixAndLeaveItsSettings) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_oflag & OPOST, 0u);
  std::string received;
  std::atomic<bool> stop = false;
  std::thread reading(ReadUntilStopped, master, std::ref(received), std::cref(stop));
  const std::vector<RunOutcome> outcomes = RunAtOnce(ttyname(slave));
  stop = true;
  reading.join();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  close(master);
  close(slave);
  ExpectAllSucceeded(outcomes);
  EXPECT_TRUE(EachJobArrivedWhole(received)) << "(a CR LF that became CR CR LF: output processing was on)";
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// A network printer that takes several connections at once and prints what
// comes in as it comes, as a print server that forks for each one does.
// One thread reads every connection, so that the order of the print-out is
// the order in which the bytes arrived: when a connection's first bytes
// come, whatever the others had sent by then is printed first. A job that
// is still on its way then (no end of its stream yet) mixes with the new one.
struct ConcurrentPrinter {
  struct Connection {
    int fd = -1;
    bool started = false;  // bytes have come
    bool ended = false;    // and the end of the stream
  };

  int fd = -1;
  int port = 0;
  std::string received;
  std::vector<Connection> connections;
  std::thread serving;
  std::atomic<bool> runsEnded = false;
  std::atomic<bool> stop = false;

  bool Start() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, kJobs) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return false;
    port = ntohs(address.sin_port);
    serving = std::thread([this] { Serve(); });
    return true;
  }

  // Reads what the connection holds now; whether there was anything.
  bool ReadWhatCame(Connection& c, std::string& bytes) {
    char buffer[4096];
    bool came = false;
    for (;;) {
      const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        came = true;
        bytes.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      // The end of the stream, or a connection that broke off.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) came = c.ended = true;
      return came;
    }
  }

  void Serve() {
    for (;;) {
      std::vector<pollfd> ready = {{fd, POLLIN, 0}};
      for (const Connection& c : connections)
        if (!c.ended) ready.push_back({c.fd, POLLIN, 0});
      // Once every run has ended, all it sent is here: what is left is read
      // without waiting.
      const bool last = runsEnded || stop;
      const int polled = poll(ready.data(), ready.size(), last ? 0 : 20);
      if (polled == 0 && last) return;
      if (polled <= 0) continue;
      if (ready[0].revents & POLLIN) {
        const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) connections.push_back({connection});
      }
      for (std::size_t i = 1; i < ready.size(); ++i) {
        if (ready[i].revents == 0) continue;
        Connection& c = *std::find_if(connections.begin(), connections.end(),
                                      [&](const Connection& each) { return each.fd == ready[i].fd; });
        std::string bytes;
        if (!ReadWhatCame(c, bytes) || bytes.empty()) continue;
        if (!c.started)
          for (Connection& other : connections)
            if (other.started && !other.ended) ReadWhatCame(other, received);
        c.started = true;
        received += bytes;
      }
    }
  }

  // All that the printer printed, once every run has ended.
  std::string Printed() {
    runsEnded = true;
    if (serving.joinable()) serving.join();
    return received;
  }

  ~ConcurrentPrinter() {
    stop = true;
    if (serving.joinable()) serving.join();
    for (const Connection& c : connections) close(c.fd);
    if (fd >= 0) close(fd);
  }
};

TEST(PrinterLockEndToEndTest, JobsToANetworkPrinterDoNotMix) {
  ConcurrentPrinter printer;
  ASSERT_TRUE(printer.Start());
  const std::vector<RunOutcome> outcomes = RunAtOnce("socket://127.0.0.1:" + std::to_string(printer.port));
  ExpectAllSucceeded(outcomes);
  EXPECT_TRUE(EachJobArrivedWhole(printer.Printed()));
}

// Another program may hold the printer too, with a write lock (lockf(3) or
// fcntl(2)): lumvar waits for it within the time-out, then gives up before
// sending a byte.
TEST(PrinterLockEndToEndTest, PrinterHeldLongerThanTheTimeOut) {
  TempDir dir;
  const std::string file = dir.File("printer.prn");
  const int held = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(lockf(held, F_LOCK, 0), 0);
  const RunOutcome outcome = RunLumvar({"A"}, {{"LUMVAR_PRINTER", file}, {"LUMVAR_PRINTER_TIMEOUT", "0.3"}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Device timeout", "0032:0002"))) << outcome.output;
  EXPECT_GE(outcome.seconds, 0.3);
  EXPECT_EQ(ReadFile(file), "");
  close(held);
}

constexpr uid_t kNobody = 65534;

// Another process that takes a hold on something, as another user where
// one is given, and keeps it until the object goes.
struct Holder {
  pid_t pid = -1;
  int release = -1;  // the hold ends when this closes

  // take() makes only system calls: the child of a process with threads
  // may do no more. True when the hold was taken.
  bool Start(std::optional<uid_t> uid, const std::function<bool()>& take) {
    int ready[2], keep[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(keep, O_CLOEXEC) != 0) return false;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(keep[1]);
      const bool dropped = !uid || (setgroups(0, nullptr) == 0 && setgid(*uid) == 0 && setuid(*uid) == 0);
      const char taken = dropped && take() ? 'y' : 'n';
      if (write(ready[1], &taken, 1) != 1) _exit(1);
      char ignored;
      while (read(keep[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(keep[0]);
    release = keep[1];
    char taken = 'n';
    const bool told = pid > 0 && read(ready[0], &taken, 1) == 1;
    close(ready[0]);
    return told && taken == 'y';
  }

  ~Holder() {
    if (release >= 0) close(release);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

// Who a hold is taken as: root's job is made to wait by nobody else, and
// any user's job by nobody who lacks what a job has.
std::optional<uid_t> AnotherUserIfRoot() { return geteuid() == 0 ? std::optional<uid_t>(kNobody) : std::nullopt; }

// A user who may only read the printer file takes any lock that a reader
// can take; the job prints all the same, at once.
TEST(PrinterLockEndToEndTest, AReadersLockHoldsNothing) {
  struct Case {
    const char* name;
    bool (*take)(int fd);
  };
  const Case cases[] = {
      {"flock shared", [](int fd) { return flock(fd, LOCK_SH | LOCK_NB) == 0; }},
      {"flock exclusive", [](int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }},
      {"fcntl read lock",
       [](int fd) {
         struct flock whole {};
         whole.l_type = F_RDLCK;
         return fcntl(fd, F_SETLK, &whole) == 0;
       }},
      {"open file read lock",
       [](int fd) {
         struct flock whole {};
         whole.l_type = F_RDLCK;
         return fcntl(fd, F_OFD_SETLK, &whole) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    const std::string file = dir.File("printer.prn");
    const int created = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(created, 0);
    close(created);
    Holder reader;
    ASSERT_TRUE(reader.Start(AnotherUserIfRoot(), [&file, &c] {
      const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
      return fd >= 0 && c.take(fd);
    }));
    const RunOutcome outcome = RunLumvar({"A"}, {{"LUMVAR_PRINTER", file}, {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output.find(" in module "), std::string::npos) << outcome.output;
    EXPECT_EQ(ReadFile(file), testing::ExpectedStream("A", false));
  }
}

// The name of the lock that a job takes on a network printer.
sockaddr_un LockAddressOf(int port, socklen_t& size) {
  const std::string name = "lumvar printer 127.0.0.1 " + std::to_string(port);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// Anyone on the machine may bind the lock's name. A squatter who does not
// listen holds nothing, nor does one who listens as another user: the job
// prints at once.
struct Squatter {
  const char* name;
  std::optional<uid_t> uid;
  bool listens;
};

void ExpectSquatterHoldsNothing(const Squatter& c) {
  SCOPED_TRACE(c.name);
  ConcurrentPrinter printer;
  ASSERT_TRUE(printer.Start());
  socklen_t size = 0;
  const sockaddr_un address = LockAddressOf(printer.port, size);
  Holder squatter;
  ASSERT_TRUE(squatter.Start(c.uid, [&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
           (!c.listens || listen(fd, 4) == 0);
  }));
  const RunOutcome outcome = RunLumvar({"A"}, {{"LUMVAR_PRINTER", "socket://127.0.0.1:" + std::to_string(printer.port)},
                                               {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output.find(" in module "), std::string::npos) << outcome.output;
}

TEST(PrinterLockEndToEndTest, ASquatterThatDoesNotListenHoldsNothing) {
  ExpectSquatterHoldsNothing({"this user, not listening", std::nullopt, false});
}

TEST(PrinterLockEndToEndTest, ASquatterOfAnotherUserHoldsNothing) {
  if (geteuid() != 0) LUMVAR_SKIP("a squatter of another user needs root");
  for (const Squatter& c :
       {Squatter{"nobody, not listening", kNobody, false}, Squatter{"nobody, listening", kNobody, true}})
    ExpectSquatterHoldsNothing(c);
}

// A first job to a network printer that has stopped taking bytes holds it;
// a second job, to the same printer however its address is spelled, gives
// up within its time-out without sending anything. So also while a
// squatter, when one is given, sits on the lock's name as that user.
void ExpectSecondJobWaitsForAStuckOne(const std::string& secondHost, std::optional<uid_t> squatterUid = std::nullopt) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096;
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const std::string printer = "socket://127.0.0.1:" + port;
  Holder squatter;
  if (squatterUid) {
    socklen_t lockSize = 0;
    const sockaddr_un lock = LockAddressOf(ntohs(address.sin_port), lockSize);
    ASSERT_TRUE(squatter.Start(squatterUid, [&] {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      return fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&lock), lockSize) == 0 && listen(fd, 4) == 0;
    }));
  }

  std::atomic<pid_t> first = 0;
  RunOutcome firstOutcome;
  std::thread stuck([&] {
    testing::LumvarRun run =
        testing::MakeRun({std::string(100000, 'X')}, {{"LUMVAR_PRINTER", printer}, {"LUMVAR_PRINTER_TIMEOUT", "60"}});
    run.started = [&first](pid_t pid) { first = pid; };
    firstOutcome = RunLumvar(run);
  });
  // The first job holds the printer once it sends.
  const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(connection, 0);
  char byte;
  ASSERT_EQ(recv(connection, &byte, 1, 0), 1);
  const RunOutcome second =
      RunLumvar({"A"}, {{"LUMVAR_PRINTER", "socket://" + secondHost + ":" + port}, {"LUMVAR_PRINTER_TIMEOUT", "0.3"}});
  EXPECT_EQ(second.status, 0);
  EXPECT_TRUE(EndsWith(second.output, Report("Device timeout", "0032:0002"))) << second.output;
  // Nothing of the second job reached the printer: it never connected to
  // more than the listener's backlog, and its connection got no byte.
  const int other = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (other >= 0) {
    EXPECT_LE(recv(other, &byte, 1, MSG_DONTWAIT), 0);
    close(other);
  }
  kill(first, SIGKILL);
  stuck.join();
  close(connection);
  close(listener);
}

TEST(PrinterLockEndToEndTest, NetworkPrinterHeldByAStuckJob) { ExpectSecondJobWaitsForAStuckOne("127.0.0.1"); }

// A squatter of another user on the lock's name keeps nobody waiting, but
// the jobs that pass it over still wait for each other.
TEST(PrinterLockEndToEndTest, NetworkPrinterHeldByAStuckJobPastASquatter) {
  if (geteuid() != 0) LUMVAR_SKIP("a squatter of another user needs root");
  ExpectSecondJobWaitsForAStuckOne("127.0.0.1", kNobody);
}

// The IPv4-mapped IPv6 address of a printer is the printer: one lock.
TEST(PrinterLockEndToEndTest, NetworkPrinterHeldByAStuckJobUnderItsMappedAddress) {
  const int six = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (six < 0) LUMVAR_SKIP("this machine has no IPv6");
  close(six);
  ExpectSecondJobWaitsForAStuckOne("[::ffff:127.0.0.1]");
}

}  // namespace
}  // namespace lumvar
