// The real binary printing to real stand-ins for the printer: files, FIFOs,
// /dev/full, a size limit and a user without rights.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/console_texts.h"
#include "barcode/bar_string.h"
#include "tests/memory_printer.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::Bytes;
using testing::EndsWith;
using testing::ExpectedStream;
using testing::LumvarRun;
using testing::ReadFile;
using testing::Report;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

TEST(PrinterEndToEndTest, TextAReachesAFileByteForByte) {
  const std::string g = BuildBarString("A").barString;
  const std::string epson = Bytes({13, 10, 18, 13, 10, 27, 15, 32, 27, 48}) + g + Bytes({13, 10, 32}) + g +
                            Bytes({27, 50, 13, 10, 32, 18, 42, 65, 42, 13, 10});
  const std::string hp =
      "\r\n\x1B(10U\x1B(s10H\r\n\x1B(s30H \x1B&l8D" + g + "\r\n " + g + "\x1B&l6D\r\n \x1B(10U\x1B(s10H*A*\r\n";
  ASSERT_EQ(epson.size(), 62u);
  ASSERT_EQ(hp.size(), 92u);
  TempDir dir;
  const std::string file = dir.File("printer.prn");
  RunOutcome outcome = RunLumvar({"A"}, {{"LUMVAR_PRINTER", file}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ReadFile(file), epson);
  // A file that is already there is appended to, as a printer would.
  outcome = RunLumvar({"a", "/hp"}, {{"LUMVAR_PRINTER", file}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ReadFile(file), epson + hp);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(
      info.st_mode & 0777, 0666 & ~[] {
        const mode_t m = umask(0);
        umask(m);
        return m;
      }());
}

TEST(PrinterEndToEndTest, NegativeCountGetsTheResetLineOnly) {
  TempDir dir;
  const std::string file = dir.File("printer");
  const RunOutcome outcome = RunLumvar({"A", "/-3"}, {{"LUMVAR_PRINTER", file}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Illegal function call", "0032:0001"))) << outcome.output;
  EXPECT_EQ(ReadFile(file), "\r\n\x12\r\n");
}

struct FailureCase {
  std::string name;
  std::string printer;
  std::string error;
  std::string location;
};

TEST(PrinterEndToEndTest, FailuresAreReported) {
  TempDir dir;
  const FailureCase cases[] = {
      {"a path in a missing directory", dir.File("missing/printer"), "Device unavailable", "0032:0002"},
      {"a directory", dir.path, "Device unavailable", "0032:0002"},
      {"/dev/full", "/dev/full", "Out of paper", "0032:0003"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome outcome = RunLumvar({"HELLO"}, {{"LUMVAR_PRINTER", c.printer}});
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(EndsWith(outcome.output, Report(c.error, c.location))) << outcome.output;
  }
}

TEST(PrinterEndToEndTest, DefaultPrinterIsNeverCreated) {
  if (access("/dev/lp0", F_OK) == 0) GTEST_SKIP() << "this machine has a /dev/lp0";
  const RunOutcome outcome = RunLumvar({"HELLO"}, {});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0002"))) << outcome.output;
  EXPECT_NE(access("/dev/lp0", F_OK), 0);
}

TEST(PrinterEndToEndTest, FileThatMayNotBeOpened) {
  TempDir dir;
  chmod(dir.path.c_str(), 0755);
  const std::string file = dir.File("locked");
  close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  chmod(file.c_str(), 0400);
  LumvarRun run = testing::MakeRun({"HELLO"}, {{"LUMVAR_PRINTER", file}});
  if (geteuid() == 0) run.uid = 65534;  // root could open anything
  const RunOutcome outcome = RunLumvar(run);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Permission denied", "0032:0002"))) << outcome.output;
  EXPECT_EQ(ReadFile(file), "");
}

TEST(PrinterEndToEndTest, FileSizeLimitKeepsExactlyTheBytesBefore) {
  TempDir dir;
  const std::string file = dir.File("printer");
  const std::string text(150, 'X');
  const std::string stream = ExpectedStream(text, false);
  ASSERT_GT(stream.size(), 1500u);
  LumvarRun run = testing::MakeRun({text}, {{"LUMVAR_PRINTER", file}});
  run.fileSizeLimit = 1024;
  const RunOutcome outcome = RunLumvar(run);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Out of paper", "0032:0003"))) << outcome.output;
  EXPECT_EQ(ReadFile(file), stream.substr(0, 1024));
}

// A FIFO with a reader that never reads: the pipe fills and the time-out
// ends the run.
TEST(PrinterEndToEndTest, PrinterThatTakesNothingTimesOut) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETPIPE_SZ, 4096);
  const std::string text(2000, 'X');
  const RunOutcome outcome = RunLumvar({text}, {{"LUMVAR_PRINTER", fifo}, {"LUMVAR_PRINTER_TIMEOUT", "0.5"}});
  close(reader);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Device timeout", "0032:0003"))) << outcome.output;
  EXPECT_GE(outcome.seconds, 0.5);
  EXPECT_LT(outcome.seconds, 2.5);
}

// A slow printer that keeps taking bytes is no time-out, however long the
// whole print-out takes.
TEST(PrinterEndToEndTest, SlowPrinterIsNoTimeout) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int pipeSize = fcntl(reader, F_GETPIPE_SZ);
  const std::string text(6000, 'X');
  const std::string stream = ExpectedStream(text, true);
  ASSERT_GT(stream.size(), static_cast<std::size_t>(pipeSize) + 5 * 4096);
  std::string received;
  std::atomic<bool> runEnded = false;
  std::thread drain([&] {
    char buffer[4096];
    for (;;) {
      if (!runEnded) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) return;  // the writer has closed
    }
  });
  const RunOutcome outcome = RunLumvar({text, "/HP"}, {{"LUMVAR_PRINTER", fifo}, {"LUMVAR_PRINTER_TIMEOUT", "0.5"}});
  runEnded = true;
  drain.join();
  close(reader);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_GT(outcome.seconds, 0.5);
  EXPECT_EQ(received, stream);
}

TEST(PrinterEndToEndTest, PrinterThatGoesAwayIsUnavailable) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    char buffer[5];
    for (std::size_t got = 0; got < sizeof buffer;) {
      const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    received.assign(buffer, sizeof buffer);
    close(fd);
  });
  // Let the reader wait in open, so the printer is there when the run starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string text(20000, 'X');  // more than the pipe holds
  const RunOutcome outcome = RunLumvar({text}, {{"LUMVAR_PRINTER", fifo}});
  reader.join();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0003"))) << outcome.output;
  EXPECT_EQ(received, ExpectedStream(text, false).substr(0, 5));
}

TEST(PrinterEndToEndTest, FifoWithoutReaderFailsAtOnce) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const RunOutcome outcome = RunLumvar({"A"}, {{"LUMVAR_PRINTER", fifo}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0002"))) << outcome.output;
  EXPECT_LT(outcome.seconds, 5);
}

}  // namespace
}  // namespace lumvar
