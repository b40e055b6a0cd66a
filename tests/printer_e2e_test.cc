// The real binary printing to real stand-ins for the printer: files, FIFOs,
// /dev/full, a size limit and a user without rights.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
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

// A device that is not there is "Device unavailable", however its name is
// spelled: no file is ever created in /dev.
TEST(PrinterEndToEndTest, NoFileIsEverCreatedInDev) {
  const std::string name = "lumvar-test-" + std::to_string(getpid());
  const std::string device = "/dev/" + name;
  TempDir dir;
  ASSERT_EQ(symlink(device.c_str(), dir.File("link").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("link").c_str(), dir.File("link-to-link").c_str()), 0);
  ASSERT_EQ(symlink("/dev", dir.File("devices").c_str()), 0);
  const std::string spellings[] = {
      device,
      "/dev//" + name,
      "/dev/./" + name,
      "//dev/" + name,
      "/dev/../dev/" + name,
      dir.File("link"),
      dir.File("link-to-link"),
      dir.File("devices") + "/" + name,
  };
  for (const std::string& printer : spellings) {
    SCOPED_TRACE(printer);
    const RunOutcome outcome = RunLumvar({"HELLO"}, {{"LUMVAR_PRINTER", printer}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0002"))) << outcome.output;
    EXPECT_NE(access(device.c_str(), F_OK), 0) << "created " << device;
    unlink(device.c_str());
  }
  if (access("/dev/lp0", F_OK) != 0) {
    SCOPED_TRACE("the default printer");
    const RunOutcome outcome = RunLumvar({"HELLO"}, {});
    EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0002"))) << outcome.output;
    EXPECT_NE(access("/dev/lp0", F_OK), 0);
  }
}

// /dev reached by another name: a bind mount of it, or a mount of the
// devices' file system of its own. What is inside is /dev all the same.
TEST(PrinterEndToEndTest, NoFileIsCreatedInDevUnderAnotherName) {
  if (const std::string missing = testing::PrivateMountsMissing(); !missing.empty()) LUMVAR_SKIP(missing);
  const std::string name = "lumvar-test-" + std::to_string(getpid());
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("mounted").c_str(), 0755), 0);
  const std::pair<std::string, std::string> mounts[] = {
      {"a bind mount of /dev", "mount --bind /dev \"$1\""},
      {"a mount of devtmpfs", "mount -t devtmpfs devtmpfs \"$1\""},
  };
  for (const auto& [what, mount] : mounts) {
    SCOPED_TRACE(what);
    LumvarRun run = testing::MakeRun({"HELLO"}, {{"LUMVAR_PRINTER", dir.File("mounted/" + name)}});
    run.wrapper = testing::InPrivateMounts(mount, {dir.File("mounted")});
    const RunOutcome outcome = RunLumvar(run);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0002"))) << outcome.output;
    EXPECT_NE(access(("/dev/" + name).c_str(), F_OK), 0) << "created /dev/" << name;
    unlink(("/dev/" + name).c_str());
  }
}

// A disk is no printer: a typo such as /dev/sdb for /dev/usb/lp0 must not
// write over it. The disk here is a loop device over an image file.
TEST(PrinterEndToEndTest, BlockDeviceIsNeverPrintedTo) {
  if (geteuid() != 0) LUMVAR_SKIP("a loop device needs root");
  if (access("/usr/sbin/losetup", X_OK) != 0 && access("/sbin/losetup", X_OK) != 0)
    LUMVAR_SKIP("losetup (Debian package mount) is not installed");
  TempDir dir;
  const std::string image = dir.File("disk.img");
  const std::string content(65536, '\x5A');
  {
    std::ofstream out(image, std::ios::binary);
    out << content;
  }
  int status = 0;
  std::string device = testing::CommandOutput("PATH=$PATH:/usr/sbin:/sbin losetup --find --show " + image, &status);
  while (!device.empty() && device.back() == '\n') device.pop_back();
  if (status != 0 || device.empty()) LUMVAR_SKIP("no loop device can be made here");
  ASSERT_EQ(symlink(device.c_str(), dir.File("printer").c_str()), 0);
  for (const std::string& printer : {device, dir.File("printer")}) {
    SCOPED_TRACE(printer);
    const RunOutcome outcome = RunLumvar({"HELLO"}, {{"LUMVAR_PRINTER", printer}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0002"))) << outcome.output;
  }
  std::system(("PATH=$PATH:/usr/sbin:/sbin losetup -d " + device).c_str());
  EXPECT_TRUE(ReadFile(image) == content) << "the disk was written to";
}

// Outside /dev a symbolic link to a file that is not there yet is followed,
// and the file is created where it points.
TEST(PrinterEndToEndTest, LinkToAMissingFileIsFollowed) {
  TempDir dir;
  ASSERT_EQ(symlink("label.prn", dir.File("link").c_str()), 0);
  const RunOutcome outcome = RunLumvar({"A"}, {{"LUMVAR_PRINTER", dir.File("link")}});
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_EQ(ReadFile(dir.File("label.prn")), ExpectedStream("A", false));
}

TEST(PrinterEndToEndTest, FileThatMayNotBeOpened) {
  TempDir dir;
  chmod(dir.path.c_str(), 0755);
  const std::string file = dir.File("locked");
  close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  chmod(file.c_str(), 0400);
  // Root could open anything: the run is made as nobody, from a copy of the
  // binary that nobody can reach wherever the checkout lives.
  const testing::PublicBinary binary;
  LumvarRun run = testing::MakeRun({"HELLO"}, {{"LUMVAR_PRINTER", file}});
  run.binary = binary.path;
  if (geteuid() == 0) run.uid = 65534;
  const RunOutcome outcome = RunLumvar(run);
  ASSERT_NE(outcome.status, 126) << "could not become uid 65534";
  ASSERT_NE(outcome.status, 127) << "could not start " << binary.path;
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
  const RunOutcome outcome = RunLumvar({text}, {{"LUMVAR_PRINTER", fifo}, {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
  close(reader);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.output, Report("Device timeout", "0032:0003"))) << outcome.output;
  EXPECT_GE(outcome.seconds, 0.2);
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
  std::atomic<pid_t> pid = 0;
  std::atomic<bool> runEnded = false;
  std::thread drain([&] {
    char buffer[4096];
    for (;;) {
      // Each block is taken only once lumvar waits for the printer, and
      // after a stall: the printer's own pace, a fifth of the time-out.
      testing::WaitUntil([&] { return runEnded || (pid != 0 && testing::IsAsleep(pid)); });
      if (!runEnded) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) return;  // the writer has closed
    }
  });
  LumvarRun run = testing::MakeRun({text, "/HP"}, {{"LUMVAR_PRINTER", fifo}, {"LUMVAR_PRINTER_TIMEOUT", "0.5"}});
  run.started = [&pid](pid_t started) { pid = started; };
  const RunOutcome outcome = RunLumvar(run);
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
  // The printer is there when the run starts: its reader has opened it. A
  // writer of the test's own keeps the reader from seeing an end before
  // the run has begun.
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int keeper = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  fcntl(fd, F_SETFL, 0);
  std::string received;
  std::thread reader([&] {
    char buffer[5];
    for (std::size_t got = 0; got < sizeof buffer;) {
      const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    received.assign(buffer, sizeof buffer);
    close(fd);
  });
  const std::string text(20000, 'X');  // more than the pipe holds
  const RunOutcome outcome = RunLumvar({text}, {{"LUMVAR_PRINTER", fifo}});
  reader.join();
  close(keeper);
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
  EXPECT_LT(outcome.seconds, 15) << "it waited for a reader";
}

// With a standard handle closed, the printer would be opened on it, and the
// console's text would go to the printer.
TEST(PrinterEndToEndTest, ClosedStandardHandlesNeverBecomeThePrinter) {
  struct Case {
    std::string name;
    testing::Handle input, output, errors;
  };
  using testing::Handle;
  const Case cases[] = {
      {"standard output closed", Handle::kCaptured, Handle::kClosed, Handle::kCaptured},
      {"all three closed", Handle::kClosed, Handle::kClosed, Handle::kClosed},
      {"standard input closed", Handle::kClosed, Handle::kCaptured, Handle::kCaptured},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.File("printer");
    LumvarRun run = testing::MakeRun({"A", "/-3"}, {{"LUMVAR_PRINTER", file}});
    run.input = c.input;
    run.output = c.output;
    run.errors = c.errors;
    EXPECT_EQ(RunLumvar(run).status, 0);
    EXPECT_EQ(ReadFile(file), "\r\n\x12\r\n") << "only the reset line";
    run.args = {"A"};
    EXPECT_EQ(RunLumvar(run).status, 0);
    EXPECT_EQ(ReadFile(file), "\r\n\x12\r\n" + ExpectedStream("A", false));
  }
}

// In a bare chroot or container there may be no /dev/null to fill a
// closed handle with; the printer must still never be opened on it.
TEST(PrinterEndToEndTest, ClosedStandardHandlesWithoutDevNull) {
  if (const std::string missing = testing::PrivateMountsMissing(); !missing.empty()) LUMVAR_SKIP(missing);
  using testing::Handle;
  const std::pair<std::string, Handle> cases[] = {{"standard output closed", Handle::kCaptured},
                                                  {"all three closed", Handle::kClosed}};
  for (const auto& [name, others] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string file = dir.File("printer");
    // The error report comes after the printer is open.
    LumvarRun run = testing::MakeRun({"A", "/-3"}, {{"LUMVAR_PRINTER", file}});
    // An empty /dev for the run alone.
    run.wrapper = testing::InPrivateMounts("mount -t tmpfs tmpfs /dev");
    run.output = Handle::kClosed;
    run.input = run.errors = others;
    EXPECT_EQ(RunLumvar(run).status, 0);
    EXPECT_EQ(ReadFile(file), "\r\n\x12\r\n") << "only the reset line";
  }
}

// The job does not depend on the console: a console that cannot be written
// to neither ends the run nor changes what the printer gets.
TEST(PrinterEndToEndTest, ConsoleThatCannotBeWrittenChangesNothing) {
  TempDir dir;
  int gone[2];
  ASSERT_EQ(pipe(gone), 0);
  close(gone[0]);  // a reader that has gone away
  const std::string full = dir.File("console");
  {
    std::ofstream out(full, std::ios::binary);
    out << std::string(4096, 'x');
  }
  const int fullFd = open(full.c_str(), O_WRONLY | O_APPEND);
  const int devFull = open("/dev/full", O_WRONLY);
  struct Case {
    std::string name;
    int fd;
    std::optional<long> sizeLimit;
  };
  const Case cases[] = {
      {"a pipe without reader", gone[1], std::nullopt},
      {"a file at its size limit", fullFd, 4096},
      {"/dev/full", devFull, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string count : {"/1", "/-3"}) {
      const std::string file = dir.File("printer" + count.substr(1));
      LumvarRun run = testing::MakeRun({"A", count}, {{"LUMVAR_PRINTER", file}});
      run.output = testing::Handle::kGiven;
      run.outputFd = c.fd;
      run.fileSizeLimit = c.sizeLimit;
      const RunOutcome outcome = RunLumvar(run);
      EXPECT_EQ(outcome.signal, 0);
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(ReadFile(file), count == "/1" ? ExpectedStream("A", false) : "\r\n\x12\r\n");
      unlink(file.c_str());
    }
  }
  close(gone[1]);
  close(fullFd);
  close(devFull);
  EXPECT_EQ(ReadFile(full), std::string(4096, 'x'));
}

// A non-blocking standard output that is full for a moment loses nothing.
TEST(PrinterEndToEndTest, FullNonBlockingConsoleIsWaitedFor) {
  int console[2];
  ASSERT_EQ(pipe(console), 0);
  fcntl(console[1], F_SETPIPE_SZ, 4096);
  fcntl(console[1], F_SETFL, O_NONBLOCK);  // shared with the run
  std::size_t prefilled = 0;
  for (char block[256] = {}; write(console[1], block, sizeof block) > 0;) prefilled += sizeof block;
  std::string received;
  std::atomic<pid_t> pid = 0;
  std::atomic<bool> runEnded = false;
  bool metFullConsole = false;
  std::thread reader([&] {
    // The run has met the full console once lumvar sleeps while the pipe
    // still holds all that the test put there.
    testing::WaitUntil([&] {
      int queued = 0;
      metFullConsole = pid != 0 && ReadFile("/proc/" + std::to_string(pid) + "/comm") == "lumvar\n" &&
                       testing::IsAsleep(pid) && ioctl(console[0], FIONREAD, &queued) == 0 &&
                       static_cast<std::size_t>(queued) >= prefilled;
      return metFullConsole || runEnded;
    });
    char buffer[4096];
    for (ssize_t n; (n = read(console[0], buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
  });
  TempDir dir;
  LumvarRun run = testing::MakeRun({"A", "/%"}, {{"LUMVAR_PRINTER", dir.File("printer")}});
  run.output = testing::Handle::kGiven;
  run.outputFd = console[1];
  run.started = [&pid](pid_t started) { pid = started; };
  const RunOutcome outcome = RunLumvar(run);
  runEnded = true;
  close(console[1]);
  reader.join();
  close(console[0]);
  EXPECT_TRUE(metFullConsole) << "the run never waited for the console";
  EXPECT_EQ(outcome.status, 0);
  ASSERT_GE(received.size(), prefilled);
  EXPECT_EQ(received.substr(prefilled), BannerText() + Report("Type mismatch", "0012:0001"));
}

// A time-out setting that cannot be read is not silently taken for another;
// the warning shows it with its control characters escaped.
TEST(PrinterEndToEndTest, UnreadableTimeoutIsWarnedAbout) {
  struct Case {
    std::string setting;
    std::string shown;  // empty: no warning
  };
  const Case cases[] = {
      {"2s", "2s"}, {"0x2", "0x2"}, {"-1", "-1"},  {"2\x1b[2J", "2\\x1B[2J"}, {"2\r\n", "2\\r\\n"}, {"2", ""},
      {" 2 ", ""},  {"0.5", ""},    {"\t2\t", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    TempDir dir;
    const RunOutcome outcome =
        RunLumvar({"A"}, {{"LUMVAR_PRINTER", dir.File("p")}, {"LUMVAR_PRINTER_TIMEOUT", c.setting}});
    EXPECT_EQ(outcome.output, BannerText());
    EXPECT_EQ(outcome.errors, c.shown.empty() ? ""
                                              : "lumvar: LUMVAR_PRINTER_TIMEOUT=\"" + c.shown +
                                                    "\" is not a number of seconds; using 30\n");
    EXPECT_EQ(ReadFile(dir.File("p")), ExpectedStream("A", false));
  }
}

// Blanks alone name no printer: the default printer is meant, and no file
// named by blanks appears.
TEST(PrinterEndToEndTest, BlankPrinterSettingIsTheDefault) {
  if (access("/dev/lp0", F_OK) == 0) LUMVAR_SKIP("this machine has a /dev/lp0, which would get the job");
  for (const std::string blanks : {" ", "   ", "\t", " \t "}) {
    TempDir dir;
    LumvarRun run = testing::MakeRun({"HELLO"}, {{"LUMVAR_PRINTER", blanks}});
    run.directory = dir.path;
    const RunOutcome outcome = RunLumvar(run);
    EXPECT_TRUE(EndsWith(outcome.output, Report("Device unavailable", "0032:0002"))) << outcome.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "a file was made for \"" << blanks << "\"";
  }
}

}  // namespace
}  // namespace lumvar
