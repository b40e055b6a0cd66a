// The account of a list after a failure, from the real binary: printers on
// loopback that stall, reset or are killed, a FIFO whose reader leaves, and
// CUPS queues that do not accept the job. The label named as the first not
// sent must be the first that the printer does not have.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "app/console_texts.h"
#include "platform/spooler.h"
#include "tests/fake_ipp_server.h"
#include "tests/memory_printer.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::ExpectedStream;
using testing::LumvarRun;
using testing::ReadFile;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

constexpr const char* kResetNote =
    "; the printer reset the connection, and it may also have lost labels it had taken but not yet printed";
constexpr const char* kNotAcceptedNote = "; the spooler did not accept the job whole, so no label of it was printed";
constexpr const char* kNoAnswerNote =
    "; the spooler did not answer at the end of the job: it may print all of its labels, or none";

// "L0001", "L0002", ...: labels of one size, so that a byte count tells the
// label it falls in.
std::string LabelText(long number, int digits = 4) {
  std::string digitsText = std::to_string(number);
  return "L" + std::string(static_cast<std::size_t>(digits) - std::min<std::size_t>(digitsText.size(), digits), '0') +
         digitsText;
}

std::string ListOf(long labels, int digits = 4) {
  std::string list;
  for (long i = 1; i <= labels; ++i) list += LabelText(i, digits) + "\n";
  return list;
}

std::string WriteList(const TempDir& dir, long labels) {
  std::ofstream(dir.File("list.txt"), std::ios::binary) << ListOf(labels);
  return dir.File("list.txt");
}

const std::size_t kLabelBytes = ExpectedStream(LabelText(1), false).size();

// What the printer gets for the first labels of ListOf.
std::string StreamOf(long labels) {
  std::string stream;
  for (long i = 1; i <= labels; ++i) stream += ExpectedStream(LabelText(i), false);
  return stream;
}

// The account's line on standard error, read back: the line, the label
// named, how many were not sent, and the notes after that.
struct Account {
  long line = 0;
  long named = 0;
  long notSent = 0;
  std::string notes;
};

std::optional<Account> AccountOf(const std::string& errors) {
  static const std::regex line(
      R"re(:(\d+): "L(\d+)" is the first label not sent; (\d+) labels? (?:was|were) not sent(.*)\n$)re");
  std::smatch match;
  if (!std::regex_search(errors, match, line)) return std::nullopt;
  return Account{std::stol(match[1]), std::stol(match[2]), std::stol(match[3]), match[4]};
}

struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small window: the printer's side can hold only a few labels that
    // it has not read.
    const int receiveBuffer = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd, 4) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port = ntohs(address.sin_port);
  }
  ~Listener() { close(fd); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int Accept() const {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 20000) != 1) return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  std::string Printer() const { return "socket://127.0.0.1:" + std::to_string(port); }
  // The most a connection holds that it has acknowledged and not read: the
  // receive buffer, which the system doubles.
  static constexpr std::size_t kMostUnread = 2 * 4096;

  int fd = -1;
  int port = 0;
};

// Reads exactly `count` bytes, or fewer if the connection ends first.
std::string ReadExactly(int fd, std::size_t count) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < count) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// Everything a connection still gives; reset: it ended in a reset rather
// than at the end of the stream.
std::string ReadToTheEnd(int fd, bool& reset) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    reset = n < 0 && errno == ECONNRESET;
    return bytes;
  }
}

// Acknowledges at once what has arrived: a delayed acknowledgement would
// leave lumvar to count bytes as lost that the printer has.
void AcknowledgeNow(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

void ResetConnection(int fd) {
  AcknowledgeNow(fd);
  const linger now{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  close(fd);
}

// Waits until the peer has sent bytes that are not read yet: the printer
// has stalled with labels in its window.
void WaitForUnreadBytes(int fd) {
  for (int unread = 0; ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;) {
    pollfd ready{fd, POLLIN, 0};
    poll(&ready, 1, 20000);
  }
}

// The labels that count as sent, 1 to named - 1, must all be at the
// printer's side: read, or held unread by its system, which takes at most
// Listener::kMostUnread. (An acknowledgement still on its way when the
// reset came may name a label that the printer has: a label printed twice,
// never one lost.)
void ExpectNamedWithin(const Account& account, std::size_t read, long labels) {
  EXPECT_GE(account.named, 1);
  EXPECT_LE(static_cast<std::size_t>(account.named - 1) * kLabelBytes, read + Listener::kMostUnread)
      << "labels that never reached the printer count as sent";
  EXPECT_EQ(account.line, account.named);
  EXPECT_EQ(account.notSent, labels - account.named + 1);
}

// A printer that takes 1,000 bytes, stalls with its window full, and then
// resets the connection: what it read counts, what lumvar's system still
// held does not, and the message says what the reset may have cost.
TEST(ListAccountEndToEndTest, SocketPrinterThatStallsThenResets) {
  Listener listener;
  ASSERT_GT(listener.port, 0);
  TempDir dir;
  const long labels = 3000;
  std::size_t read = 0;
  std::thread printer([&] {
    const int connection = listener.Accept();
    if (connection < 0) return;
    read = ReadExactly(connection, 1000).size();
    WaitForUnreadBytes(connection);
    ResetConnection(connection);
  });
  LumvarRun run = testing::MakeRun({"--batch", WriteList(dir, labels)},
                                   {{"LUMVAR_PRINTER", listener.Printer()}, {"LUMVAR_PRINTER_TIMEOUT", "30"}});
  const RunOutcome outcome = RunLumvar(run);
  printer.join();
  ASSERT_EQ(read, 1000u);
  EXPECT_EQ(outcome.status, 1);
  const std::optional<Account> account = AccountOf(outcome.errors);
  ASSERT_TRUE(account) << outcome.errors;
  ExpectNamedWithin(*account, read, labels);
  EXPECT_EQ(account->notes, kResetNote);
}

// A printer that resets the connection as it accepts it has read no label.
// Its system may have acknowledged the first ones before the reset, as
// lumvar's were on their way: those may be lost, and the message says so.
TEST(ListAccountEndToEndTest, SocketPrinterThatResetsOnAccept) {
  Listener listener;
  ASSERT_GT(listener.port, 0);
  TempDir dir;
  std::thread printer([&] {
    const int connection = listener.Accept();
    if (connection >= 0) ResetConnection(connection);
  });
  const RunOutcome outcome = RunLumvar({"--batch", WriteList(dir, 3000)},
                                       {{"LUMVAR_PRINTER", listener.Printer()}, {"LUMVAR_PRINTER_TIMEOUT", "30"}});
  printer.join();
  EXPECT_EQ(outcome.status, 1);
  const std::optional<Account> account = AccountOf(outcome.errors);
  ASSERT_TRUE(account) << outcome.errors;
  ExpectNamedWithin(*account, 0, 3000);
  // A reset that comes before the connection is made fails the opening, and
  // then nothing was taken.
  if (account->notes.empty()) {
    EXPECT_TRUE(testing::EndsWith(outcome.output, testing::Report("Device unavailable", "0032:0002")))
        << outcome.output;
  } else {
    EXPECT_EQ(account->notes, kResetNote);
  }
}

// A printer that stops reading: after the time-out lumvar names the first
// label it has not acknowledged, and nothing more reaches the printer, even
// when it reads again: the connection is reset, not left to deliver its
// queue.
TEST(ListAccountEndToEndTest, NothingReachesThePrinterAfterTheFailure) {
  Listener listener;
  ASSERT_GT(listener.port, 0);
  TempDir dir;
  const long labels = 3000;
  int connection = -1;
  std::string first;
  std::thread printer([&] {
    connection = listener.Accept();
    if (connection >= 0) first = ReadExactly(connection, 1000);
  });
  const RunOutcome outcome = RunLumvar({"--batch", WriteList(dir, labels)},
                                       {{"LUMVAR_PRINTER", listener.Printer()}, {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
  printer.join();
  ASSERT_GE(connection, 0);
  bool reset = false;
  const std::string received = first + ReadToTheEnd(connection, reset);
  close(connection);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(reset) << "the connection ended as if the job were whole";
  const std::optional<Account> account = AccountOf(outcome.errors);
  ASSERT_TRUE(account) << outcome.errors;
  EXPECT_EQ(account->notes, "");
  // What arrived is the labels before the one named, and at most a part of
  // that one.
  EXPECT_GE(received.size(), static_cast<std::size_t>(account->named - 1) * kLabelBytes);
  EXPECT_LT(received.size(), static_cast<std::size_t>(account->named) * kLabelBytes);
  EXPECT_EQ(account->notSent, labels - account->named + 1);
}

// A printer whose process is killed after it has read 20 labels: its system
// resets the connection, and the labels it had taken but not read are lost
// with it.
TEST(ListAccountEndToEndTest, SocketPrinterThatIsKilled) {
  Listener listener;
  ASSERT_GT(listener.port, 0);
  TempDir dir;
  const long labels = 3000;
  const std::size_t wanted = 20 * kLabelBytes;
  int toTest[2];
  ASSERT_EQ(pipe2(toTest, O_CLOEXEC), 0);
  // The printer is a process of its own that reads 20 labels, hands them
  // over and waits to be killed.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pollfd ready{listener.fd, POLLIN, 0};
    if (poll(&ready, 1, 20000) != 1) _exit(1);
    const int connection = accept(listener.fd, nullptr, nullptr);
    char buffer[4096];
    std::size_t read = 0;
    while (connection >= 0 && read < wanted) {
      const ssize_t n = ::read(connection, buffer, std::min(sizeof buffer, wanted - read));
      if (n <= 0) break;
      read += static_cast<std::size_t>(n);
      if (read == wanted) AcknowledgeNow(connection);
      if (write(toTest[1], buffer, static_cast<std::size_t>(n)) != n) break;
    }
    for (;;) pause();
  }
  close(toTest[1]);
  std::size_t read = 0;
  std::thread killer([&] {
    read = ReadExactly(toTest[0], wanted).size();
    kill(child, SIGKILL);
  });
  const RunOutcome outcome = RunLumvar({"--batch", WriteList(dir, labels)},
                                       {{"LUMVAR_PRINTER", listener.Printer()}, {"LUMVAR_PRINTER_TIMEOUT", "30"}});
  killer.join();
  close(toTest[0]);
  waitpid(child, nullptr, 0);
  ASSERT_EQ(read, wanted);
  EXPECT_EQ(outcome.status, 1);
  const std::optional<Account> account = AccountOf(outcome.errors);
  ASSERT_TRUE(account) << outcome.errors;
  ExpectNamedWithin(*account, read, labels);
  EXPECT_EQ(account->notes, kResetNote);
}

// A FIFO whose reader takes 12 labels and leaves: label 13 is the first not
// sent, whether the reader leaves while lumvar still writes (the pipe's
// buffer full) or while the job waits at its end (all of it in the pipe).
TEST(ListAccountEndToEndTest, FifoWhoseReaderLeavesEarly) {
  for (const long labels : {2000L, 100L}) {
    SCOPED_TRACE(std::to_string(labels) + " labels");
    TempDir dir;
    const std::string fifo = dir.File("printer");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Read and write: open without waiting for lumvar, and no end of file
    // before lumvar opens it.
    const int reader = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string taken;
    std::thread printer([&] {
      taken = ReadExactly(reader, 12 * kLabelBytes);
      close(reader);
    });
    const RunOutcome outcome =
        RunLumvar({"--batch", WriteList(dir, labels)}, {{"LUMVAR_PRINTER", fifo}, {"LUMVAR_PRINTER_TIMEOUT", "30"}});
    printer.join();
    EXPECT_TRUE(taken == StreamOf(12)) << "the reader did not get the first 12 labels";
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(testing::EndsWith(outcome.errors, ":13: \"L0013\" is the first label not sent; " +
                                                      std::to_string(labels - 12) + " labels were not sent\n"))
        << outcome.errors;
  }
}

// A FIFO whose reader takes 12 labels and stops reading: after the time-out
// label 13 is named, and the reader finds nothing more in the pipe.
TEST(ListAccountEndToEndTest, FifoWhoseReaderStalls) {
  TempDir dir;
  const std::string fifo = dir.File("printer");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string taken;
  std::thread printer([&] { taken = ReadExactly(reader, 12 * kLabelBytes); });
  const RunOutcome outcome =
      RunLumvar({"--batch", WriteList(dir, 2000)}, {{"LUMVAR_PRINTER", fifo}, {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
  printer.join();
  int left = -1;
  ioctl(reader, FIONREAD, &left);
  close(reader);
  EXPECT_TRUE(taken == StreamOf(12)) << "the reader did not get the first 12 labels";
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(
      testing::EndsWith(outcome.errors, ":13: \"L0013\" is the first label not sent; 1988 labels were not sent\n"))
      << outcome.errors;
  EXPECT_EQ(left, 0) << "bytes of labels named as not sent stayed in the pipe for the reader";
}

// A FIFO whose reader takes everything, slowly: the job ends when the
// last byte is read, with every label sent.
TEST(ListAccountEndToEndTest, FifoReadToTheEndIsWaitedFor) {
  TempDir dir;
  const std::string fifo = dir.File("printer");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const long labels = 100;
  std::string taken;
  std::thread printer([&] {
    taken = ReadExactly(reader, labels * kLabelBytes);
    close(reader);
  });
  const RunOutcome outcome =
      RunLumvar({"--batch", WriteList(dir, labels)}, {{"LUMVAR_PRINTER", fifo}, {"LUMVAR_PRINTER_TIMEOUT", "30"}});
  printer.join();
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_TRUE(taken == StreamOf(labels));
}

// A CUPS document that the server does not accept at its end: no label of
// it is printed, and the first label of the list is named. A server that
// does not answer at all leaves the job's fate open, and says so.
TEST(ListAccountEndToEndTest, SpoolerDocumentNotAcceptedAtTheEnd) {
  if (!SpoolerSupported()) LUMVAR_SKIP("lumvar is built without CUPS support");
  const std::pair<testing::ServerConduct, const char*> cases[] = {
      {testing::ServerConduct::kRefuse, kNotAcceptedNote},
      {testing::ServerConduct::kCloseWithoutAnswer, kNoAnswerNote},
  };
  for (const auto& [conduct, note] : cases) {
    SCOPED_TRACE(note);
    testing::IppServerPlan plan;
    plan.conduct[testing::kIppSendDocument] = conduct;
    testing::FakeIppServer server(plan);
    ASSERT_GT(server.port, 0);
    TempDir dir;
    LumvarRun run = testing::MakeRun({"--batch", WriteList(dir, 5)}, {{"LUMVAR_PRINTER", "cups:fake"},
                                                                      {"CUPS_SERVER", server.Address()},
                                                                      {"CUPS_SERVERROOT", dir.path},
                                                                      {"HOME", dir.path},
                                                                      {"LUMVAR_PRINTER_TIMEOUT", "5"}});
    const RunOutcome outcome = RunLumvar(run);
    const testing::IppServerLog log = server.Stop();
    EXPECT_TRUE(log.documentEnded) << "the whole document went to the server";
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(testing::EndsWith(
        outcome.errors, ":1: \"L0001\" is the first label not sent; 5 labels were not sent" + std::string(note) + "\n"))
        << outcome.errors;
  }
}

// A private cupsd (tests/cups/private-cupsd.sh) with a raw queue whose
// device appends each job to a file.
class ListAccountCupsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skipReason = new std::string(CupsdMissing());
    if (!skipReason->empty()) return;
    dir = new TempDir;
    chmod(dir->path.c_str(), 0755);
    port = testing::StartPrivateCupsd(kScript, Daemon(), kQueue, Output(), "", [](int started) {
      port = started;
      return GiveUpOnBrokenDocumentsSoon();
    });
    if (port == 0) *skipReason = "the private cupsd did not start (see the messages above)";
  }

  static void TearDownTestSuite() {
    if (dir) testing::StopPrivateCupsd(kScript, Daemon());
    delete dir;
    delete skipReason;
    dir = nullptr;
    skipReason = nullptr;
  }

  void SetUp() override {
    if (!skipReason->empty()) LUMVAR_SKIP(*skipReason);
  }

  // A job whose document broke off waits for another document, by default
  // for a quarter of an hour, before cupsd aborts it: a second here. cupsd
  // reads its configuration again on SIGHUP.
  static bool GiveUpOnBrokenDocumentsSoon() {
    std::ofstream(Daemon() + "/cupsd.conf", std::ios::app) << "MultipleOperationTimeout 1\n";
    constexpr const char* kReloaded = "Full reload complete";
    const std::string log = Daemon() + "/log/error_log";
    auto reloads = [&log] {
      const std::string text = ReadFile(log);
      std::size_t count = 0;
      for (std::size_t at = text.find(kReloaded); at != std::string::npos; at = text.find(kReloaded, at + 1)) ++count;
      return count;
    };
    const std::size_t before = reloads();
    return kill(DaemonPid(), SIGHUP) == 0 && testing::WaitUntil([&] { return reloads() > before; }) &&
           testing::WaitUntil([] {
             return testing::CommandOutput("LC_ALL=C lpstat -h " + Server() + " -a 2>/dev/null")
                        .find(std::string(kQueue) + " accepting") != std::string::npos;
           });
  }

  static std::string CupsdMissing() {
    if (!SpoolerSupported()) return "lumvar is built without CUPS support";
    if (access("/usr/sbin/cupsd", X_OK) != 0) return "cupsd is not installed (Debian package cups-daemon)";
    if (access("/usr/sbin/lpadmin", X_OK) != 0 && std::system("command -v lpadmin > /dev/null") != 0)
      return "lpadmin is not installed (cups-client)";
    if (geteuid() != 0) return "a private cupsd with its own backend needs root";
    return "";
  }

  static std::string Daemon() { return dir->path + "/cups"; }
  static std::string Output() { return dir->path + "/queue.prn"; }
  static std::string Server() { return "127.0.0.1:" + std::to_string(port); }
  static pid_t DaemonPid() { return static_cast<pid_t>(std::stol(ReadFile(Daemon() + "/cupsd.pid"))); }

  // Whether the server has begun to keep a document's data.
  static bool DocumentArriving() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Daemon() + "/spool", error))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != 'c' && entry.file_size() > 0) return true;
    return false;
  }

  static constexpr const char* kScript = LUMVAR_SOURCE_DIR "/tests/cups/private-cupsd.sh";
  static constexpr const char* kQueue = "account_test";
  static inline TempDir* dir = nullptr;
  static inline std::string* skipReason = nullptr;
  static inline int port = 0;
};

// The most bytes that the system's buffers could hold between lumvar and a
// server that does not read: the largest send and receive buffers.
std::size_t MostBuffered() {
  std::size_t most = 0;
  for (const char* file : {"/proc/sys/net/ipv4/tcp_wmem", "/proc/sys/net/ipv4/tcp_rmem"}) {
    std::ifstream in(file);
    std::size_t least = 0, standard = 0, largest = 0;
    in >> least >> standard >> largest;
    most += largest;
  }
  return most;
}

// cupsd stops in the middle of the document and lumvar times out: the
// document breaks off, CUPS prints nothing of it, and the first label of the
// list is named.
TEST_F(ListAccountCupsTest, ServerStoppedInTheMiddleOfTheList) {
  const TempDir client;
  const std::size_t labelBytes = ExpectedStream(LabelText(1, 6), false).size();
  const long labels = static_cast<long>(MostBuffered() / labelBytes) + 1000;
  const long first = 200;
  const std::string list = ListOf(labels, 6);
  const std::size_t firstBytes = static_cast<std::size_t>(first) * (LabelText(1, 6).size() + 1);
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  const pid_t daemon = DaemonPid();
  bool stopped = false;
  std::thread feeder([&] {
    std::string_view rest = list;
    auto feed = [&](std::size_t count) {
      while (count > 0) {
        const ssize_t n = write(input[1], rest.data(), std::min(count, rest.size()));
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
        count -= static_cast<std::size_t>(n);
      }
    };
    feed(firstBytes);
    stopped = testing::WaitUntil(DocumentArriving) && kill(daemon, SIGSTOP) == 0;
    feed(rest.size());
    close(input[1]);
  });
  LumvarRun run = testing::MakeRun({"--batch", "-"}, {{"LUMVAR_PRINTER", std::string("cups:") + kQueue},
                                                      {"CUPS_SERVER", Server()},
                                                      {"CUPS_SERVERROOT", client.path},
                                                      {"HOME", client.path},
                                                      {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
  run.input = testing::Handle::kGiven;
  run.inputFd = input[0];
  run.killAfterSeconds = 60;
  const RunOutcome outcome = RunLumvar(run);
  // lumvar leaves the rest of a pipe unread after the failure: the feeder
  // is let finish into the test's own end.
  char unread[4096];
  while (read(input[0], unread, sizeof unread) > 0) {
  }
  feeder.join();
  close(input[0]);
  kill(daemon, SIGCONT);
  ASSERT_TRUE(stopped) << "the document never reached the server";
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(
      testing::EndsWith(outcome.errors, std::string("lumvar: -:1: \"L000001\" is the first label not sent; the rest of "
                                                    "standard input was not read") +
                                            kNotAcceptedNote + "\n"))
      << outcome.errors.substr(0, 2000);
  // Once the server has given up on the job, nothing of it was printed.
  EXPECT_TRUE(testing::WaitUntil([] {
    return testing::CommandOutput("LC_ALL=C lpstat -h " + Server() + " -o " + kQueue + " 2>&1").empty();
  })) << "the job is still on the queue: "
      << testing::CommandOutput("LC_ALL=C lpstat -l -h " + Server() + " -o " + kQueue + " 2>&1; tail -8 " + Daemon() +
                                "/log/error_log");
  EXPECT_EQ(ReadFile(Output()).size(), 0u);
}

}  // namespace
}  // namespace lumvar
