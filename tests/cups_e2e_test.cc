// The real binary printing to CUPS: a private cupsd on loopback with a raw
// queue whose device appends each job to a file.
#include <netdb.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "app/console_texts.h"
#include "platform/spooler.h"
#include "tests/fake_ipp_server.h"
#include "tests/memory_printer.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::EndsWith;
using testing::ExpectedStream;
using testing::FakeIppServer;
using testing::IppRequestSeen;
using testing::IppServerLog;
using testing::IppServerPlan;
using testing::kIppCreateJob;
using testing::kIppGetDefault;
using testing::kIppGetPrinterAttributes;
using testing::kIppSendDocument;
using testing::LumvarRun;
using testing::ReadFile;
using testing::Report;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::ServerConduct;
using testing::TempDir;

constexpr const char* kScript = LUMVAR_SOURCE_DIR "/tests/cups/private-cupsd.sh";
constexpr const char* kQueue = "lumvar_test";

std::string CupsdMissing() {
  if (!SpoolerSupported()) return "lumvar is built without CUPS support";
  if (access("/usr/sbin/cupsd", X_OK) != 0) return "cupsd is not installed (Debian package cups-daemon)";
  // lpadmin is in /usr/sbin, which is not on an ordinary user's PATH.
  if (access("/usr/sbin/lpadmin", X_OK) != 0 && std::system("command -v lpadmin > /dev/null") != 0)
    return "lpadmin is not installed (cups-client)";
  if (geteuid() != 0) return "a private cupsd with its own backend needs root";
  return "";
}

// The run's environment: the printer, the server and a CUPS client
// configuration of its own (an empty folder), so that no lpoptions or
// client.conf of the machine can choose another server or destination.
testing::Environment CupsRun(const std::string& printer, const std::string& server, const TempDir& client,
                             testing::Environment more = {}) {
  more.insert(
      more.end(),
      {{"LUMVAR_PRINTER", printer}, {"CUPS_SERVER", server}, {"CUPS_SERVERROOT", client.path}, {"HOME", client.path}});
  return more;
}

class CupsEndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skipReason = new std::string(CupsdMissing());
    if (!skipReason->empty()) return;
    dir = new TempDir;
    chmod(dir->path.c_str(), 0755);
    port = testing::StartPrivateCupsd(kScript, dir->path + "/cups", kQueue, Output());
    if (port == 0) *skipReason = "the private cupsd did not start (see the messages above)";
  }

  static void TearDownTestSuite() {
    if (dir) testing::StopPrivateCupsd(kScript, dir->path + "/cups");
    delete dir;
    delete skipReason;
    dir = nullptr;
    skipReason = nullptr;
  }

  void SetUp() override {
    if (!skipReason->empty()) LUMVAR_SKIP(*skipReason);
  }

  static std::string Output() { return dir->path + "/queue.prn"; }
  static std::string Server() { return "127.0.0.1:" + std::to_string(port); }

  // A job reaches its file a while after the run, when cupsd's backend has
  // written it: polls until the file is complete, up to a bound far above
  // what a busy machine needs.
  static std::string WaitForFile(const std::string& path, const std::function<bool(const std::string&)>& complete) {
    std::string bytes;
    testing::WaitUntil([&] { return complete(bytes = ReadFile(path)); });
    return bytes;
  }
  static std::string WaitForOutput(std::size_t size) {
    return WaitForFile(Output(), [size](const std::string& bytes) { return bytes.size() >= size; });
  }

  // Every job the server keeps for a queue, done or not.
  static std::string JobsOn(const std::string& queue) {
    return testing::CommandOutput("LC_ALL=C lpstat -h " + Server() + " -W all -o " + queue + " 2>&1");
  }

  static inline TempDir* dir = nullptr;
  static inline std::string* skipReason = nullptr;
  static inline int port = 0;
};

TEST_F(CupsEndToEndTest, QueueReceivesTheStreamByteForByte) {
  const TempDir client;
  // A named queue, then the default destination, then a run that ends in
  // an error report: what was sent before the error stays sent.
  const std::string first = ExpectedStream("A", true);
  ASSERT_EQ(first.size(), 92u);
  RunOutcome outcome = RunLumvar({"A", "/HP"}, CupsRun(std::string("cups:") + kQueue, Server(), client));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_EQ(WaitForOutput(first.size()), first);

  const std::string second = ExpectedStream("LUMVAR-39", false);
  outcome = RunLumvar({"lumvar-39"}, CupsRun("cups:", Server(), client));
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_EQ(WaitForOutput(first.size() + second.size()), first + second);

  const std::string resetLine = "\r\n\x12\r\n";
  outcome = RunLumvar({"A", "/-3"}, CupsRun("cups:", Server(), client));
  EXPECT_TRUE(EndsWith(outcome.output, Report("Illegal function call", "0032:0001"))) << outcome.output;
  EXPECT_EQ(WaitForOutput(first.size() + second.size() + resetLine.size()), first + second + resetLine);
  EXPECT_NE(JobsOn(kQueue), "") << "the server keeps its jobs, as the refused queues' check expects";
}

TEST_F(CupsEndToEndTest, RefusedJobsAreReported) {
  const TempDir client;
  const std::pair<std::string, std::string> cases[] = {
      {"cups:no_such_queue", "Device unavailable"},
      {std::string("cups:") + kQueue + "_denied", "Permission denied"},
      {std::string("cups:") + kQueue + "_rejecting", "Device I/O error"},
  };
  for (const auto& [printer, error] : cases) {
    SCOPED_TRACE(printer);
    const RunOutcome outcome = RunLumvar({"A"}, CupsRun(printer, Server(), client));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(EndsWith(outcome.output, Report(error, "0032:0002"))) << outcome.output;
  }
  // Refused, not merely not printed yet: the server holds no job for them.
  EXPECT_EQ(JobsOn(std::string(kQueue) + "_denied"), "");
  EXPECT_EQ(JobsOn(std::string(kQueue) + "_rejecting"), "");
  EXPECT_EQ(ReadFile(Output() + ".denied"), "");
  EXPECT_EQ(ReadFile(Output() + ".rejecting"), "");
}

#ifdef LUMVAR_PREVIEW_BINARY
// The preview's PDF prints the label on any printer: it arrives as a PDF of
// the sheet's exact size whose raster decodes to the text.
TEST_F(CupsEndToEndTest, PreviewPdfPrintsAtTrueSize) {
  for (const char* tool : {"pdfinfo", "pdftoppm", "zbarimg"})
    if (!testing::HaveTool(tool)) LUMVAR_SKIP(std::string(tool) + " (poppler-utils, zbar-tools) is not installed");
  const std::string label = dir->File("label.prn");
  ASSERT_EQ(RunLumvar({"HELLO", "/HP"}, {{"LUMVAR_PRINTER", label}}).status, 0);
  int status = -1;
  testing::CommandOutput("'" LUMVAR_PREVIEW_BINARY "' --page a4 --format pdf -o - '" + label + "' | lp -h " + Server() +
                             " -d " + kQueue + "_pdf -o print-scaling=none > /dev/null",
                         &status);
  ASSERT_EQ(status, 0);
  const std::string pdf = Output() + ".pdf";
  const std::string arrived =
      WaitForFile(pdf, [](const std::string& bytes) { return bytes.find("%%EOF") != std::string::npos; });
  ASSERT_EQ(arrived.rfind("%PDF-", 0), 0u) << "the job arrived unchanged, as a PDF";
  EXPECT_NE(testing::CommandOutput("pdfinfo '" + pdf + "'").find("Page size:       595.276 x 841.89 pts"),
            std::string::npos);
  testing::CommandOutput("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + dir->File("page") + "'");
  EXPECT_EQ(testing::CommandOutput("zbarimg --quiet --raw '" + dir->File("page.png") + "' 2>/dev/null"), "HELLO\n");
}
#endif

// A fake scheduler on loopback (tests/fake_ipp_server.h) stands in for CUPS,
// answering or misbehaving at one request. The run gets a client
// configuration of its own, so that no lpoptions or client.conf of the
// machine can choose another server or destination.
struct FakeServerRun {
  RunOutcome outcome;
  IppServerLog log;
};

FakeServerRun PrintThroughFakeServer(const IppServerPlan& plan, const std::vector<std::string>& args,
                                     const std::string& printer, const std::string& timeout) {
  const TempDir client;
  FakeIppServer server(plan);
  EXPECT_GT(server.port, 0) << "no loopback listener";
  LumvarRun run =
      testing::MakeRun(args, CupsRun(printer, server.Address(), client, {{"LUMVAR_PRINTER_TIMEOUT", timeout}}));
  // Hang detection only: far above any time-out these runs use.
  run.killAfterSeconds = 15;
  FakeServerRun result{RunLumvar(run), {}};
  result.log = server.Stop();
  return result;
}

std::string Text(const std::vector<std::string>& args) { return args.empty() ? "" : args[0]; }

class CupsFakeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SpoolerSupported()) LUMVAR_SKIP("lumvar is built without CUPS support");
  }
};

// The job as cupsd would see it: created on the queue named, then one raw
// document for that job, which arrives byte for byte and ends.
TEST_F(CupsFakeServerTest, JobArrivesWholeAsOneRawDocument) {
  for (const std::string printer : {"cups:fake", "cups:"}) {
    SCOPED_TRACE(printer);
    const FakeServerRun run = PrintThroughFakeServer({}, {"A", "/HP"}, printer, "5");
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_EQ(run.outcome.output, BannerText());
    std::vector<int> operations;
    for (const IppRequestSeen& request : run.log.requests) operations.push_back(request.operation);
    const std::vector<int> expected =
        printer == "cups:" ? std::vector<int>{kIppGetDefault, kIppGetPrinterAttributes, kIppCreateJob, kIppSendDocument}
                           : std::vector<int>{kIppGetPrinterAttributes, kIppCreateJob, kIppSendDocument};
    ASSERT_EQ(operations, expected);
    const IppRequestSeen& create = run.log.requests[operations.size() - 2];
    const IppRequestSeen& send = run.log.requests.back();
    EXPECT_TRUE(EndsWith(create.attributes.at("printer-uri"), "/printers/fake")) << create.attributes.at("printer-uri");
    EXPECT_EQ(send.attributes.at("job-id"), std::string("\0\0\0\x2a", 4));
    EXPECT_EQ(send.attributes.at("document-format"), "application/vnd.cups-raw");
    EXPECT_EQ(send.attributes.at("last-document"), "\x01");
    EXPECT_EQ(run.log.document, ExpectedStream("A", true));
    EXPECT_TRUE(run.log.documentEnded);
    EXPECT_EQ(run.log.connections, 1) << "every request goes over the one connection";
  }
}

// LUMVAR_CUPS_FORMAT forces how the document goes, and then the queue is
// not asked; any other value forces nothing, and standard error says so.
TEST_F(CupsFakeServerTest, FormatCanBeForced) {
  struct Case {
    std::string value;
    std::string format;
    bool queueAsked;
    std::string said;
  };
  const Case cases[] = {
      {"raw", "application/vnd.cups-raw", false, "sent raw (LUMVAR_CUPS_FORMAT=raw)"},
      {"lumvar", "application/vnd.lumvar", false,
       "sent as application/vnd.lumvar, for CUPS's lumvartopdf filter (LUMVAR_CUPS_FORMAT=lumvar)"},
      {"pdf", "application/vnd.cups-raw", true,
       "sent raw (the server has no filter for lumvar's streams; LUMVAR_CUPS_FORMAT=pdf is neither raw nor lumvar)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const TempDir client;
    FakeIppServer server({});
    const RunOutcome outcome =
        RunLumvar({"A", "/HP"}, CupsRun("cups:fake", server.Address(), client, {{"LUMVAR_CUPS_FORMAT", c.value}}));
    const IppServerLog log = server.Stop();
    EXPECT_EQ(outcome.output, BannerText());
    EXPECT_EQ(outcome.errors, "lumvar: CUPS queue fake: the job is " + c.said + "\n");
    ASSERT_FALSE(log.requests.empty());
    EXPECT_EQ(log.requests.front().operation == kIppGetPrinterAttributes, c.queueAsked);
    EXPECT_EQ(log.requests.back().attributes.at("document-format"), c.format);
    EXPECT_EQ(log.document, ExpectedStream("A", true));
  }
}

// A server given by name is looked up by lumvar itself (within the
// time-out) and reached at the address found.
TEST_F(CupsFakeServerTest, ServerIsLookedUpByName) {
  addrinfo* found = nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) LUMVAR_SKIP("the name localhost does not resolve here");
  freeaddrinfo(found);
  const TempDir client;
  FakeIppServer server({});
  const RunOutcome outcome = RunLumvar({"A"}, CupsRun("cups:fake", "localhost:" + std::to_string(server.port), client));
  const IppServerLog log = server.Stop();
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_EQ(log.document, ExpectedStream("A", false));
  EXPECT_TRUE(log.documentEnded);
}

// A server that fails at one request: the run reports it where it stopped
// and ends, never with a silent success. Every wait is bounded by the
// time-out, a fifth of a second here; the runs end long before the hang
// detection.
constexpr const char* kSentRawToFake =
    "lumvar: CUPS queue fake: the job is sent raw (the server has no filter for lumvar's streams)\n";

struct ServerFault {
  int operation;
  ServerConduct conduct;
  std::vector<std::string> args;
  const char* error;
  std::vector<std::string> locations;  // where it may show
};

TEST_F(CupsFakeServerTest, EveryFailedRequestIsReported) {
  const std::vector<std::string> shortJob = {"A", "/HP"};
  // Some 40 KB, far more than the server's window: the stall shows while the
  // bytes are sent, or at the end where the system's buffers took them all.
  const std::vector<std::string> longJob = {std::string(3000, 'X')};
  const std::vector<std::string> open = {"0032:0002"}, end = {"0032:0004"};
  const ServerFault faults[] = {
      {kIppSendDocument, ServerConduct::kStopReading, longJob, "Device timeout", {"0032:0003", "0032:0004"}},
      {kIppSendDocument, ServerConduct::kNeverAnswer, shortJob, "Device timeout", end},
      {kIppSendDocument, ServerConduct::kCloseWithoutAnswer, shortJob, "Device I/O error", end},
      {kIppSendDocument, ServerConduct::kDemandPassword, shortJob, "Permission denied", end},
      {kIppSendDocument, ServerConduct::kTrickleAnswer, shortJob, "Device timeout", end},
      {kIppSendDocument, ServerConduct::kWithholdBody, shortJob, "Device timeout", end},
      {kIppCreateJob, ServerConduct::kStopReading, shortJob, "Device timeout", open},
      {kIppCreateJob, ServerConduct::kNeverAnswer, shortJob, "Device timeout", open},
      {kIppCreateJob, ServerConduct::kCloseWithoutAnswer, shortJob, "Device I/O error", open},
      {kIppCreateJob, ServerConduct::kDemandPassword, shortJob, "Permission denied", open},
      {kIppCreateJob, ServerConduct::kTrickleAnswer, shortJob, "Device timeout", open},
      {kIppCreateJob, ServerConduct::kWithholdBody, shortJob, "Device timeout", open},
      {kIppGetPrinterAttributes, ServerConduct::kNeverAnswer, shortJob, "Device timeout", open},
      {kIppGetPrinterAttributes, ServerConduct::kCloseWithoutAnswer, shortJob, "Device I/O error", open},
      {kIppGetPrinterAttributes, ServerConduct::kDemandPassword, shortJob, "Permission denied", open},
      {kIppGetPrinterAttributes, ServerConduct::kTrickleAnswer, shortJob, "Device timeout", open},
  };
  for (const ServerFault& fault : faults) {
    SCOPED_TRACE(::testing::Message() << "operation " << fault.operation << ", conduct "
                                      << static_cast<int>(fault.conduct) << ", text of " << Text(fault.args).size());
    IppServerPlan plan;
    plan.conduct[fault.operation] = fault.conduct;
    plan.receiveBuffer = 4096;
    const FakeServerRun run = PrintThroughFakeServer(plan, fault.args, "cups:fake", "0.2");
    EXPECT_TRUE(run.outcome.exited) << "still running after " << run.outcome.seconds << " s";
    EXPECT_EQ(run.outcome.status, 0);
    // Once the queue has told what it takes, and only then, the run says
    // how the job goes.
    EXPECT_EQ(run.outcome.errors, fault.operation == kIppGetPrinterAttributes ? "" : kSentRawToFake);
    bool reported = false;
    for (const std::string& location : fault.locations)
      reported = reported || EndsWith(run.outcome.output, Report(fault.error, location));
    EXPECT_TRUE(reported) << run.outcome.output;
    ASSERT_FALSE(run.log.requests.empty());
    EXPECT_EQ(run.log.requests.back().operation, fault.operation) << "no request after the one that failed";
  }
}

// The default destination is asked for over the same connection, and that
// request is bounded and checked as well.
TEST_F(CupsFakeServerTest, FailedDefaultRequestIsReported) {
  const std::pair<ServerConduct, const char*> faults[] = {
      {ServerConduct::kNeverAnswer, "Device timeout"},
      {ServerConduct::kTrickleAnswer, "Device timeout"},
      {ServerConduct::kDemandPassword, "Permission denied"},
  };
  for (const auto& [conduct, error] : faults) {
    SCOPED_TRACE(static_cast<int>(conduct));
    IppServerPlan plan;
    plan.conduct[kIppGetDefault] = conduct;
    const FakeServerRun run = PrintThroughFakeServer(plan, {"A"}, "cups:", "0.2");
    EXPECT_TRUE(run.outcome.exited) << "still running after " << run.outcome.seconds << " s";
    EXPECT_TRUE(EndsWith(run.outcome.output, Report(error, "0032:0002"))) << run.outcome.output;
    ASSERT_EQ(run.log.requests.size(), 1u);
    EXPECT_EQ(run.log.requests[0].operation, kIppGetDefault);
  }
}

// Time-outs far below a second are kept, not taken for libcups's own 60 s.
TEST_F(CupsFakeServerTest, TinyTimeoutsAreKept) {
  for (const char* timeout : {"0.0001", "0.001", "0.01"}) {
    SCOPED_TRACE(timeout);
    IppServerPlan plan;
    plan.conduct[kIppCreateJob] = ServerConduct::kNeverAnswer;
    const FakeServerRun run = PrintThroughFakeServer(plan, {"A"}, "cups:fake", timeout);
    EXPECT_TRUE(run.outcome.exited) << "still running after " << run.outcome.seconds << " s";
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_TRUE(EndsWith(run.outcome.output, Report("Device timeout", "0032:0002"))) << run.outcome.output;
  }
}

// A server that wants a password gets none: nothing is asked on the
// terminal, not even when the run has one to ask on.
TEST_F(CupsFakeServerTest, NoPasswordIsAskedFor) {
  if (access("/usr/bin/setsid", X_OK) != 0) LUMVAR_SKIP("setsid (Debian package util-linux) is not installed");
  for (const int operation : {kIppCreateJob, kIppSendDocument}) {
    SCOPED_TRACE(operation);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string terminal = ttyname(slave);
    close(slave);
    const TempDir client;
    IppServerPlan plan;
    plan.conduct[operation] = ServerConduct::kDemandPassword;
    FakeIppServer server(plan);
    // The run in a session of its own, the terminal its controlling one.
    LumvarRun run = testing::MakeRun({"A"}, CupsRun("cups:fake", server.Address(), client));
    run.wrapper = {"/bin/sh", "-c", "tty=$1; shift; exec /usr/bin/setsid -w --ctty \"$@\" < \"$tty\"", "sh", terminal};
    run.killAfterSeconds = 15;
    const RunOutcome outcome = RunLumvar(run);
    server.Stop();
    const std::string screen = testing::ReadWhatIsThere(master, 0);
    close(master);
    EXPECT_TRUE(outcome.exited) << "still running after " << outcome.seconds << " s";
    EXPECT_EQ(outcome.status, 0);
    for (const std::string& shown : {screen, outcome.output, outcome.errors})
      EXPECT_EQ(shown.find("Password"), std::string::npos) << shown;
    const char* location = operation == kIppCreateJob ? "0032:0002" : "0032:0004";
    EXPECT_TRUE(EndsWith(outcome.output, Report("Permission denied", location))) << outcome.output;
  }
}

// A loopback listener that accepts nothing itself: the system takes the
// connections on its behalf, and nobody reads them.
struct SilentListener {
  SilentListener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd, 16) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port = ntohs(address.sin_port);
  }
  ~SilentListener() { close(fd); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string Server() const { return "127.0.0.1:" + std::to_string(port); }

  int fd = -1;
  int port = 0;
};

// Needs no cupsd: holds with and without CUPS support.
TEST(CupsUnreachableTest, ServerThatIsNotThereIsUnavailable) {
  const TempDir client;
  const int port = testing::UnusedLoopbackPort();
  // Refused at once: no time-out is waited for, however long it is.
  const RunOutcome outcome = RunLumvar({"A"}, CupsRun("cups:lumvar_test", "127.0.0.1:" + std::to_string(port), client,
                                                      {{"LUMVAR_PRINTER_TIMEOUT", "1000"}}));
  EXPECT_TRUE(outcome.exited) << "still running after " << outcome.seconds << " s";
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0002"))) << outcome.output;
}

// A server that takes the connection and never answers: every wait for
// CUPS ends at the time-out. The same for a server whose connection is
// taken by the system and one that accepts it and never reads.
TEST(CupsUnreachableTest, ServerThatNeverAnswersTimesOut) {
  if (!SpoolerSupported()) LUMVAR_SKIP("lumvar is built without CUPS support");
  SilentListener listener;
  ASSERT_GT(listener.port, 0);
  IppServerPlan plan;
  plan.readNothing = true;
  FakeIppServer reader(plan);
  const TempDir client;
  for (const std::string& server : {listener.Server(), reader.Address()}) {
    for (const std::string printer : {"cups:lumvar_test", "cups:"}) {
      SCOPED_TRACE(::testing::Message() << server << " " << printer);
      LumvarRun run = testing::MakeRun({"A"}, CupsRun(printer, server, client, {{"LUMVAR_PRINTER_TIMEOUT", "0.2"}}));
      run.killAfterSeconds = 11;
      const RunOutcome outcome = RunLumvar(run);
      EXPECT_TRUE(outcome.exited) << "still running after " << outcome.seconds << " s";
      EXPECT_EQ(outcome.status, 0);
      EXPECT_TRUE(EndsWith(outcome.output, Report("Device timeout", "0032:0002"))) << outcome.output;
    }
  }
}

// A connection that is never answered is a time-out, as for a network
// printer, not a missing server.
TEST(CupsUnreachableTest, ConnectionThatNeverCompletesTimesOut) {
  if (!SpoolerSupported()) LUMVAR_SKIP("lumvar is built without CUPS support");
  const testing::DeafListener listener;
  ASSERT_GT(listener.port, 0) << "no loopback listener with a socket filter";
  const TempDir client;
  for (const char* timeout : {"0.2", "0.0001"}) {
    SCOPED_TRACE(timeout);
    LumvarRun run = testing::MakeRun(
        {"A"}, CupsRun("cups:lumvar_test", listener.Address(), client, {{"LUMVAR_PRINTER_TIMEOUT", timeout}}));
    run.killAfterSeconds = 11;
    const RunOutcome outcome = RunLumvar(run);
    EXPECT_TRUE(outcome.exited) << "still running after " << outcome.seconds << " s";
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(EndsWith(outcome.output, Report("Device timeout", "0032:0002"))) << outcome.output;
  }
}

// Without a thread to watch the time-out (a user at its limit of
// processes), the job is refused with a report; the run does not abort.
TEST(CupsUnreachableTest, NoThreadForTheWatchIsReported) {
  if (!SpoolerSupported()) LUMVAR_SKIP("lumvar is built without CUPS support");
  if (geteuid() != 0) LUMVAR_SKIP("running as another user, at its limit of processes, needs root");
  if (access("/usr/bin/prlimit", X_OK) != 0) LUMVAR_SKIP("prlimit (Debian package util-linux) is not installed");
  const testing::PublicBinary binary;
  const TempDir client;
  chmod(client.path.c_str(), 0755);
  LumvarRun run = testing::MakeRun(
      {"A"}, CupsRun("cups:lumvar_test", "127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()), client));
  run.binary = binary.path;
  run.uid = 65534;  // nobody: a user whose limit applies
  run.wrapper = {"/usr/bin/prlimit", "--nproc=1:1"};
  // A build with the sanitizers would look for leaks at the end with a
  // thread of its own, which the limit forbids too.
  run.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
  const RunOutcome outcome = RunLumvar(run);
  EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signal << ": " << outcome.errors;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0002"))) << outcome.output;
}

// A name server that never answers is a time-out, whether the resolver
// gives up first (after its own time-out) or lumvar does, and for the CUPS
// server as for a network printer. The run gets a resolver configuration
// of its own in a mount namespace, naming a loopback "server" that never
// answers.
TEST(CupsUnreachableTest, NameServerThatNeverAnswersTimesOut) {
  if (const std::string missing = testing::PrivateMountsMissing(); !missing.empty()) LUMVAR_SKIP(missing);
  if (access("/etc/resolv.conf", F_OK) != 0) LUMVAR_SKIP("there is no /etc/resolv.conf to stand in for");
  const testing::SilentNameServer nameServer;
  ASSERT_FALSE(nameServer.address.empty()) << "no loopback address has port 53 free";
  struct Case {
    std::string printer;
    std::string server;   // CUPS_SERVER
    int resolverSeconds;  // the resolver's own time-out
    std::string timeout;  // LUMVAR_PRINTER_TIMEOUT; empty: the default, 30
  };
  const Case cases[] = {
      {"socket://printer.lumvar-test.invalid", "", 1, ""},
      {"cups:lumvar_test", "cups.lumvar-test.invalid:631", 1, ""},
      {"cups:lumvar_test", "cups.lumvar-test.invalid:631", 30, "0.2"},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.printer << ", resolver " << c.resolverSeconds << " s, time-out "
                                      << c.timeout);
    if (!c.server.empty() && !SpoolerSupported()) LUMVAR_SKIP("lumvar is built without CUPS support");
    {
      std::ofstream conf(dir.File("resolv.conf"));
      conf << "nameserver " << nameServer.address << "\noptions timeout:" << c.resolverSeconds << " attempts:1\n";
    }
    testing::Environment environment = CupsRun(c.printer, c.server, dir);
    if (!c.timeout.empty()) environment.emplace_back("LUMVAR_PRINTER_TIMEOUT", c.timeout);
    LumvarRun run = testing::MakeRun({"A"}, environment);
    run.wrapper = testing::InPrivateMounts("mount --bind \"$1\" /etc/resolv.conf", {dir.File("resolv.conf")});
    // Hang detection only, far below the resolver's 30 s.
    run.killAfterSeconds = 15;
    const RunOutcome outcome = RunLumvar(run);
    EXPECT_TRUE(outcome.exited) << "still running after " << outcome.seconds << " s";
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(EndsWith(outcome.output, Report("Device timeout", "0032:0002"))) << outcome.output;
  }
}

}  // namespace
}  // namespace lumvar
