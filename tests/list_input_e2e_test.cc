// lumvar --batch: the real binary reading its list from the inputs users
// give it: a file that the shell has partly read, pipes that never end,
// sockets that fail, files that grow or are the printer themselves, and the
// encodings that editors write.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/console_texts.h"
#include "app/label_list.h"
#include "printer/sheet_breaks.h"
#include "tests/memory_printer.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::EndsWith;
using testing::LumvarRun;
using testing::ReadFile;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

std::string WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return path;
}

std::string Labels(const std::vector<std::string>& texts, bool hp = false) {
  std::string bytes;
  for (const std::string& text : texts) bytes += testing::ExpectedStream(text, hp);
  return bytes;
}

// A FIFO as the printer: a thread of the test takes every byte that lumvar
// sends, and once the first `after` bytes have come, does what the test
// asks before it takes more. The FIFO has its reader before lumvar starts,
// as a printer is there before the job.
struct FifoPrinter {
  FifoPrinter(std::string fifoPath, std::size_t after, std::function<void()> act) : path(std::move(fifoPath)) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    reader = std::thread([this, after, act = std::move(act)] {
      bool acted = false;
      char buffer[4096];
      // Poll first: a FIFO that no writer has opened yet reads as its end,
      // but polls as nothing until a writer came and went.
      for (pollfd ready{fd, POLLIN, 0}; poll(&ready, 1, -1) > 0;) {
        // Never past `after` before the act: the test decides what lumvar
        // has sent by then.
        const std::size_t want = acted ? sizeof buffer : std::min(sizeof buffer, after - received.size());
        const ssize_t n = read(fd, buffer, want);
        if (n == 0 || (n < 0 && errno != EAGAIN)) break;
        if (n < 0) continue;
        received.append(buffer, static_cast<std::size_t>(n));
        if (!acted && received.size() >= after) {
          acted = true;
          act();
        }
      }
    });
  }
  // What the printer got, once lumvar has ended. A writer that comes and
  // goes ends a reader still waiting for lumvar's first byte.
  std::string Received() {
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    reader.join();
    return received;
  }
  ~FifoPrinter() {
    if (reader.joinable()) Received();
    if (fd >= 0) close(fd);
  }
  std::string path;
  int fd = -1;
  std::string received;
  std::thread reader;
};

// Standard input starts where the caller left it: after a header that the
// shell's `read` took, in a file (counted first) as in a pipe.
TEST(ListInputEndToEndTest, StandardInputStartsWhereTheCallerLeftIt) {
  TempDir dir;
  const std::string header = "ITEM\n";
  const std::string file = WriteFile(dir.File("items.txt"), header + "A1\nB2\n");
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, static_cast<off_t>(header.size()), SEEK_SET), static_cast<off_t>(header.size()));
  LumvarRun run = testing::MakeRun({"--batch", "-", "/HP"}, {{"LUMVAR_PRINTER", dir.File("p")}});
  run.input = testing::Handle::kGiven;
  run.inputFd = fd;
  const RunOutcome outcome = RunLumvar(run);
  close(fd);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.errors,
            "lumvar: -: " + std::string(kListResetNote) + "\nlumvar: -:2: 2 labels sent, 0 empty lines skipped\n");
  EXPECT_TRUE(ReadFile(dir.File("p")) == std::string(kPclReset) + Labels({"A1", "B2"}, true));
}

// After a printer failure, lumvar ends at once: a list that is no file is
// not read to its end, which may never come, and the message says so.
TEST(ListInputEndToEndTest, RestOfAnEndlessListIsNotWaitedFor) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("list.fifo").c_str(), 0600), 0);
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "a named FIFO" : "standard input");
    // The test holds the writing end open for the whole run: the list has
    // no end.
    int ends[2] = {-1, -1};
    if (named) {
      ends[1] = open(dir.File("list.fifo").c_str(), O_RDWR | O_CLOEXEC);
    } else {
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    }
    ASSERT_GE(ends[1], 0);
    ASSERT_EQ(write(ends[1], "L1\nL2\nL3\n", 9), 9);
    LumvarRun run = testing::MakeRun({"--batch", named ? dir.File("list.fifo") : "-"},
                                     {{"LUMVAR_PRINTER", "/dev/full"}, {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
    if (!named) {
      run.input = testing::Handle::kGiven;
      run.inputFd = ends[0];
    }
    run.killAfterSeconds = 10;  // a run that waits for the list's end
    const RunOutcome outcome = RunLumvar(run);
    for (const int end : ends)
      if (end >= 0) close(end);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, BannerText() + testing::Report("Out of paper", "0032:0003"));
    EXPECT_EQ(outcome.errors, "lumvar: " + (named ? dir.File("list.fifo") : "-") +
                                  ":1: \"L1\" is the first label not sent; the rest of " +
                                  (named ? dir.File("list.fifo") : "standard input") + " was not read\n");
  }
}

// A socket on standard input that is reset after two lines: the two labels
// are at the printer, so the list ends with status 1 and names the line
// from which nothing was sent, and the error.
TEST(ListInputEndToEndTest, ReadErrorAfterSomeLabels) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int lumvarSide = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(lumvarSide, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int testSide = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(testSide, 0);
  close(listener);
  ASSERT_EQ(write(testSide, "L1\nL2\n", 6), 6);

  TempDir dir;
  const std::string two = Labels({"L1", "L2"});
  // Once both labels are at the printer, lumvar has read all there was:
  // then the connection is reset.
  FifoPrinter printer(dir.File("printer"), two.size(), [testSide] {
    const linger abort{1, 0};
    setsockopt(testSide, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(testSide);
  });
  LumvarRun run = testing::MakeRun({"--batch", "-"}, {{"LUMVAR_PRINTER", printer.path}});
  run.input = testing::Handle::kGiven;
  run.inputFd = lumvarSide;
  const RunOutcome outcome = RunLumvar(run);
  close(lumvarSide);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_EQ(outcome.errors,
            "lumvar: -:3: cannot read: Connection reset by peer; no label from line 3 on was sent, 2 labels before "
            "it\n");
  EXPECT_TRUE(printer.Received() == two);
}

// A line with no end is refused at the line limit, by FILE:LINE: before
// printing when nothing was sent (status 2), as a failure of the list after
// labels were sent (status 1).
TEST(ListInputEndToEndTest, LineLimit) {
  TempDir dir;
  const std::string tooLong(4097, 'A');
  const std::string file = WriteFile(dir.File("long.txt"), "A1\nB2\n" + tooLong + "\nC3\n");
  const std::string limit = "cannot read: the line is longer than 4096 bytes";
  struct Case {
    std::vector<std::string> args;
    std::string list;  // fed through a pipe, when given
    int status;
    std::string errors;
    std::string printed;
  };
  const Case cases[] = {
      {{"--batch", "/dev/zero"}, "", 2, "lumvar: /dev/zero:1: " + limit + "\n", ""},
      {{"--batch", file}, "", 2, "lumvar: " + file + ":3: " + limit + "\n", ""},
      {{"--batch", "-"},
       "A1\nB2\n" + tooLong + "\nC3\n",
       1,
       "lumvar: -:3: cannot read: the line is longer than 4096 bytes; no label from line 3 on was sent, 2 labels "
       "before it\n",
       Labels({"A1", "B2"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::filesystem::remove(dir.File("p"));
    LumvarRun run = testing::MakeRun(c.args, {{"LUMVAR_PRINTER", dir.File("p")}});
    int ends[2] = {-1, -1};
    std::thread feeder;
    if (!c.list.empty()) {
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      run.input = testing::Handle::kGiven;
      run.inputFd = ends[0];
      // The reader stops at the limit: the feeder may find the pipe closed.
      feeder = std::thread([&] {
        (void)write(ends[1], c.list.data(), c.list.size());
        close(ends[1]);
      });
    }
    const RunOutcome outcome = RunLumvar(run);
    if (feeder.joinable()) {
      close(ends[0]);
      feeder.join();
    }
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(std::filesystem::exists(dir.File("p")), !c.printed.empty());
    EXPECT_TRUE(ReadFile(dir.File("p")) == c.printed);
  }
}

// An endless line is refused in small memory: the reader holds no more
// than the line limit, however long the line goes on.
TEST(ListInputEndToEndTest, EndlessLineTakesLittleMemory) {
  // The program, not a shell's keyword of that name.
  constexpr const char* kGnuTime = "/usr/bin/time";
  if (access(kGnuTime, X_OK) != 0) LUMVAR_SKIP("GNU time is not installed (it measures the run's memory)");
  TempDir dir;
  LumvarRun run = testing::MakeRun({"--batch", "/dev/zero"}, {{"LUMVAR_PRINTER", dir.File("p")}});
  run.wrapper = {kGnuTime, "-f", "%M", "-o", dir.File("kilobytes")};
  const RunOutcome outcome = RunLumvar(run);
  EXPECT_EQ(outcome.status, 2);
  // The last line: GNU time says first that the status was not 0.
  std::string report = ReadFile(dir.File("kilobytes"));
  report.erase(report.find_last_not_of('\n') + 1);
  const long kilobytes = std::atol(report.substr(report.find_last_of('\n') + 1).c_str());
  EXPECT_GT(kilobytes, 0);
  // Far above the program's own (a few MB, tens under the sanitizers), far
  // below a line held whole.
  EXPECT_LT(kilobytes, 200 * 1024);
}

// The list is what the file held when lumvar counted it: lines appended
// while it prints are neither printed nor counted.
TEST(ListInputEndToEndTest, ListThatGrowsWhilePrinting) {
  TempDir dir;
  std::vector<std::string> texts;
  for (int i = 1; i <= 20000; ++i) texts.push_back("L" + std::to_string(100000 + i));
  std::string list;
  for (const std::string& text : texts) list += text + "\n";
  const std::string file = WriteFile(dir.File("list.txt"), list);
  // The first label at the printer: the list was counted, and its print has
  // barely begun when 30 lines are added.
  FifoPrinter printer(dir.File("printer"), 1, [&file] {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    for (int i = 0; i < 30; ++i) out << "EXTRA" << i << "\n";
  });
  const RunOutcome outcome = RunLumvar({"--batch", file}, {{"LUMVAR_PRINTER", printer.path}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.errors, "lumvar: " + file + ":20000: 20000 labels sent, 0 empty lines skipped\n");
  EXPECT_TRUE(printer.Received() == Labels(texts));
}

// A list that is the printer's own file, under any name, is refused before
// anything is sent, and the file stays as it was.
TEST(ListInputEndToEndTest, ListThatIsThePrinterFile) {
  TempDir dir;
  const std::string content = "A1\nB2\n";
  const std::string file = WriteFile(dir.File("labels.txt"), content);
  ASSERT_EQ(link(file.c_str(), dir.File("other-name.prn").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string printer;
    bool fromStandardInput;
    std::string errors;
  };
  const std::string refusal = ": cannot print a list into itself: LUMVAR_PRINTER names the same file\n";
  const Case cases[] = {
      {{"--batch", "labels.txt"}, "labels.txt", false, "lumvar: labels.txt" + refusal},
      {{"--batch", file, "/HP"}, "./other-name.prn", false, "lumvar: " + file + refusal},
      {{"--batch", "-"}, file, true, "lumvar: -" + refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    LumvarRun run = testing::MakeRun(c.args, {{"LUMVAR_PRINTER", c.printer}});
    run.directory = dir.path;
    // A run that reads its own output ends soon at this limit.
    run.fileSizeLimit = 1 << 20;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (c.fromStandardInput) {
      run.input = testing::Handle::kGiven;
      run.inputFd = fd;
    }
    const RunOutcome outcome = RunLumvar(run);
    close(fd);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.output, BannerText());
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(ReadFile(file), content);
  }
}

// Lists as editors and shells write them print the same labels: byte-order
// marks, UTF-16 either way round, a final Ctrl-Z, CR alone.
TEST(ListInputEndToEndTest, ListsAsEditorsWriteThem) {
  const auto utf16 = [](const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (const char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8 with a byte-order mark",
       "\xef\xbb\xbf"
       "a-01-1\r\nb2\r\n"},
      {"UTF-16LE", utf16("a-01-1\r\nb2\r\n", false)},
      {"UTF-16BE", utf16("a-01-1\nb2", true)},
      {"a final Ctrl-Z", "a-01-1\r\nb2\r\n\x1a"},
      {"CR alone", "a-01-1\rb2\r"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.File("p"));
    const std::string list = WriteFile(dir.File("list.txt"), c.bytes);
    const RunOutcome outcome = RunLumvar({"--batch", list}, {{"LUMVAR_PRINTER", dir.File("p")}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "lumvar: " + list + ":2: 2 labels sent, 0 empty lines skipped\n");
    EXPECT_TRUE(ReadFile(dir.File("p")) == Labels({"A-01-1", "B2"}));
  }
}

}  // namespace
}  // namespace lumvar
