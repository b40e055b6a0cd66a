// The real binary printing to CUPS: a private cupsd on loopback with a raw
// queue whose device appends each job to a file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/console_texts.h"
#include "platform/spooler.h"
#include "tests/memory_printer.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::EndsWith;
using testing::ExpectedStream;
using testing::ReadFile;
using testing::Report;
using testing::RunLumvar;
using testing::RunOutcome;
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

class CupsEndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skipReason = new std::string(CupsdMissing());
    if (!skipReason->empty()) return;
    dir = new TempDir;
    chmod(dir->path.c_str(), 0755);
    port = testing::UnusedLoopbackPort();
    const std::string start =
        std::string(kScript) + " start " + dir->path + "/cups " + std::to_string(port) + " " + kQueue + " " + Output();
    if (std::system(start.c_str()) != 0) *skipReason = "the private cupsd did not start";
  }

  static void TearDownTestSuite() {
    if (dir) std::system((std::string(kScript) + " stop " + dir->path + "/cups").c_str());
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

  // Jobs reach the file a moment after the run; waits until it holds size bytes.
  static std::string WaitForOutput(std::size_t size) {
    std::string bytes;
    for (int i = 0; i < 200 && bytes.size() < size; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      bytes = ReadFile(Output());
    }
    return bytes;
  }

  static inline TempDir* dir = nullptr;
  static inline std::string* skipReason = nullptr;
  static inline int port = 0;
};

TEST_F(CupsEndToEndTest, QueueReceivesTheStreamByteForByte) {
  // A named queue, then the default destination, then a run that ends in
  // an error report: what was sent before the error stays sent.
  const std::string first = ExpectedStream("A", true);
  ASSERT_EQ(first.size(), 92u);
  RunOutcome outcome =
      RunLumvar({"A", "/HP"}, {{"LUMVAR_PRINTER", std::string("cups:") + kQueue}, {"CUPS_SERVER", Server()}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_EQ(WaitForOutput(first.size()), first);

  const std::string second = ExpectedStream("LUMVAR-39", false);
  outcome = RunLumvar({"lumvar-39"}, {{"LUMVAR_PRINTER", "cups:"}, {"CUPS_SERVER", Server()}});
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_EQ(WaitForOutput(first.size() + second.size()), first + second);

  const std::string resetLine = "\r\n\x12\r\n";
  outcome = RunLumvar({"A", "/-3"}, {{"LUMVAR_PRINTER", "cups:"}, {"CUPS_SERVER", Server()}});
  EXPECT_TRUE(EndsWith(outcome.output, Report("Illegal function call", "0032:0001"))) << outcome.output;
  EXPECT_EQ(WaitForOutput(first.size() + second.size() + resetLine.size()), first + second + resetLine);
}

TEST_F(CupsEndToEndTest, RefusedJobsAreReported) {
  const std::pair<std::string, std::string> cases[] = {
      {"cups:no_such_queue", "Device unavailable"},
      {std::string("cups:") + kQueue + "_denied", "Permission denied"},
      {std::string("cups:") + kQueue + "_rejecting", "Device I/O error"},
  };
  for (const auto& [printer, error] : cases) {
    SCOPED_TRACE(printer);
    const RunOutcome outcome = RunLumvar({"A"}, {{"LUMVAR_PRINTER", printer}, {"CUPS_SERVER", Server()}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(EndsWith(outcome.output, Report(error, "0032:0002"))) << outcome.output;
  }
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
  std::string arrived;
  for (int i = 0; i < 200 && arrived.find("%%EOF") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    arrived = ReadFile(pdf);
  }
  ASSERT_EQ(arrived.rfind("%PDF-", 0), 0u) << "the job arrived unchanged, as a PDF";
  EXPECT_NE(testing::CommandOutput("pdfinfo '" + pdf + "'").find("Page size:       595.276 x 841.89 pts"),
            std::string::npos);
  testing::CommandOutput("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + dir->File("page") + "'");
  EXPECT_EQ(testing::CommandOutput("zbarimg --quiet --raw '" + dir->File("page.png") + "' 2>/dev/null"), "HELLO\n");
}
#endif

// Needs no cupsd: holds with and without CUPS support.
TEST(CupsUnreachableTest, ServerThatIsNotThereIsUnavailable) {
  const int port = testing::UnusedLoopbackPort();
  const RunOutcome outcome =
      RunLumvar({"A"}, {{"LUMVAR_PRINTER", "cups:lumvar_test"}, {"CUPS_SERVER", "127.0.0.1:" + std::to_string(port)}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0002"))) << outcome.output;
  EXPECT_LT(outcome.seconds, 5.0);
}

// A server that takes the connection and never answers: every wait for
// CUPS ends at the time-out.
TEST(CupsUnreachableTest, ServerThatNeverAnswersTimesOut) {
  if (!SpoolerSupported()) LUMVAR_SKIP("lumvar is built without CUPS support");
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(listener, 16), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  for (const std::string printer : {"cups:lumvar_test", "cups:"}) {
    SCOPED_TRACE(printer);
    const RunOutcome outcome =
        RunLumvar({"A"}, {{"LUMVAR_PRINTER", printer}, {"CUPS_SERVER", server}, {"LUMVAR_PRINTER_TIMEOUT", "1"}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(EndsWith(outcome.output, Report("Device timeout", "0032:0002"))) << outcome.output;
    // CUPS waits one second of its own for the server's "100 Continue".
    EXPECT_LT(outcome.seconds, 3.5);
  }
  close(listener);
}

}  // namespace
}  // namespace lumvar
