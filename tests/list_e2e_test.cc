// lumvar --batch: the real binary printing lists of labels into real files,
// from files and from pipes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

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
using testing::Report;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

std::string WriteList(const TempDir& dir, const std::string& bytes, const std::string& name = "list.txt") {
  std::ofstream out(dir.File(name), std::ios::binary);
  out << bytes;
  return dir.File(name);
}

// What single runs send for each text, one after the other.
std::string SingleRuns(const std::vector<std::string>& texts, const std::vector<std::string>& options) {
  TempDir dir;
  for (const std::string& text : texts) {
    std::vector<std::string> args = {"\"" + text + "\""};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(RunLumvar(args, {{"LUMVAR_PRINTER", dir.File("singles.prn")}}).status, 0);
  }
  return ReadFile(dir.File("singles.prn"));
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

// Runs a list with standard input from a pipe that the test fills.
RunOutcome RunListFromPipe(const std::string& list, LumvarRun run) {
  int pipeEnds[2];
  EXPECT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  std::thread feeder([&] {
    std::string_view rest = list;
    while (!rest.empty()) {
      const ssize_t n = write(pipeEnds[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    close(pipeEnds[1]);
  });
  run.input = testing::Handle::kGiven;
  run.inputFd = pipeEnds[0];
  const RunOutcome outcome = RunLumvar(run);
  feeder.join();
  close(pipeEnds[0]);
  return outcome;
}

const std::vector<std::string> kTexts = {"HELLO", "BIN 07", "A1", "LUM-39", "$+%.", "X"};

// A list is the single runs of its texts, byte for byte, whether it comes
// from a file or from standard input; the banner is printed once. A
// LaserJet list begins with a reset, and says so once.
TEST(ListEndToEndTest, ListIsTheSingleRunsOneAfterAnother) {
  const std::vector<std::vector<std::string>> optionSets = {{}, {"/3"}, {"/HP"}, {"/HP", "/.5"}};
  for (const std::vector<std::string>& options : optionSets) {
    SCOPED_TRACE(options.empty() ? "no options" : options.back());
    const bool hp = !options.empty() && options[0] == "/HP";
    const std::string expected = (hp ? std::string(kPclReset) : "") + SingleRuns(kTexts, options);
    const auto note = [hp](const std::string& file) {
      return hp ? "lumvar: " + file + ": " + std::string(kListResetNote) + "\n" : std::string();
    };
    TempDir dir;
    const std::string list = Joined(kTexts);
    std::vector<std::string> args = {"--batch", WriteList(dir, list)};
    args.insert(args.end(), options.begin(), options.end());
    RunOutcome outcome = RunLumvar(args, {{"LUMVAR_PRINTER", dir.File("file.prn")}});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.output, BannerText());
    EXPECT_EQ(outcome.errors, note(dir.File("list.txt")) + "lumvar: " + dir.File("list.txt") +
                                  ":6: 6 labels sent, 0 empty lines skipped\n");
    EXPECT_TRUE(ReadFile(dir.File("file.prn")) == expected) << "from a file";

    args[1] = "-";
    outcome = RunListFromPipe(list, testing::MakeRun(args, {{"LUMVAR_PRINTER", dir.File("pipe.prn")}}));
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.output, BannerText());
    EXPECT_EQ(outcome.errors, note("-") + "lumvar: -:6: 6 labels sent, 0 empty lines skipped\n");
    EXPECT_TRUE(ReadFile(dir.File("pipe.prn")) == expected) << "from standard input";
  }
}

// Blank lines are skipped and counted, CR LF ends a line as LF does, and a
// last line without a line end counts. Quotes and slashes are text.
TEST(ListEndToEndTest, LinesOfTheList) {
  TempDir dir;
  const std::string list = WriteList(dir, "a\r\n\r\n1/2\n\n\"Q\" /hp");
  const RunOutcome outcome = RunLumvar({"--batch", list}, {{"LUMVAR_PRINTER", dir.File("p")}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.errors, "lumvar: " + list + ":5: 3 labels sent, 2 empty lines skipped\n"))
      << outcome.errors;
  const std::string expected = testing::ExpectedStream("A", false) + testing::ExpectedStream("1/2", false) +
                               testing::ExpectedStream("\"Q\" /HP", false);
  EXPECT_TRUE(ReadFile(dir.File("p")) == expected);
}

// A printer that fails in the middle of the list: the error report, the
// first label that was not sent, how many were not, and status 1.
TEST(ListEndToEndTest, PrinterThatFailsAfterSomeLabels) {
  TempDir dir;
  const std::vector<std::string> texts = {"L1", "L2", "L3", "L4", "L5"};
  const std::string list = WriteList(dir, Joined(texts));
  const std::string one = testing::ExpectedStream("L1", false);
  for (const bool fromPipe : {false, true}) {
    SCOPED_TRACE(fromPipe ? "from standard input" : "from a file");
    const std::string printer = dir.File(fromPipe ? "pipe.prn" : "file.prn");
    LumvarRun run = testing::MakeRun({"--batch", fromPipe ? "-" : list}, {{"LUMVAR_PRINTER", printer}});
    // Room for two labels and a half.
    run.fileSizeLimit = static_cast<long>(2 * one.size() + one.size() / 2);
    const RunOutcome outcome = fromPipe ? RunListFromPipe(Joined(texts), run) : RunLumvar(run);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, BannerText() + Report("Out of paper", "0032:0003"));
    // A pipe is not read to its end after the failure: it may never end.
    EXPECT_EQ(outcome.errors,
              "lumvar: " + std::string(fromPipe ? "-" : list) + ":3: \"L3\" is the first label not sent; " +
                  (fromPipe ? "the rest of standard input was not read\n" : "3 labels were not sent\n"));
    EXPECT_EQ(ReadFile(printer).substr(0, 2 * one.size()),
              testing::ExpectedStream("L1", false) + testing::ExpectedStream("L2", false));
  }
  // A printer that cannot be opened gets no label at all.
  const RunOutcome outcome = RunLumvar({"--batch", list}, {{"LUMVAR_PRINTER", dir.File("missing/printer")}});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, BannerText() + Report("Device unavailable", "0032:0002"));
  EXPECT_EQ(outcome.errors, "lumvar: " + list + ":1: \"L1\" is the first label not sent; 5 labels were not sent\n");
}

// Whatever is wrong with the command line or the list, nothing is sent.
TEST(ListEndToEndTest, UsageErrorsSendNothing) {
  TempDir dir;
  const std::string list = WriteList(dir, "A\nB\n");
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> args;
    std::string output;  // after the banner
    std::string errors;  // the first line
  };
  const Case cases[] = {
      {{"--batch"}, "", "lumvar: --batch needs a FILE of label texts, one a line (- for standard input)"},
      {{"--batch", list, "HP"}, "", "lumvar: 'HP' is no option: after --batch FILE come only /HP and /n"},
      {{"--tall", "--check", "--batch"},
       "",
       "lumvar: --batch needs a FILE of label texts, one a line (- for standard input)"},
      {{"--batch", list, "/HP", "--tall"},
       "",
       "lumvar: '--tall' is no option: after --batch FILE come only /HP and /n"},
      {{"--batch", list, "/%"}, Report("Type mismatch", "0012:0001"), ""},
      {{"--batch", list, "/-3"}, Report("Illegal function call", "0032:0001"), ""},
      {{"--batch", dir.File("missing.txt")},
       "",
       "lumvar: " + dir.File("missing.txt") + ": cannot read: No such file or directory"},
      {{"--batch", dir.File("folder")}, "", "lumvar: " + dir.File("folder") + ":1: cannot read: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunOutcome outcome = RunLumvar(c.args, {{"LUMVAR_PRINTER", dir.File("printer")}});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.output, BannerText() + c.output);
    EXPECT_EQ(outcome.errors.substr(0, outcome.errors.find('\n')), c.errors);
    EXPECT_FALSE(std::filesystem::exists(dir.File("printer")));
  }
}

// A label that will not scan is told before it is printed, and still
// printed: the rows that the line width splits, the characters that draw
// no bars.
TEST(ListEndToEndTest, WarningsNameTheLine) {
  TempDir dir;
  const std::string list = WriteList(dir, "HELLO\nHELLO WORLD\nbin_07\n");
  const RunOutcome outcome = RunLumvar({"--batch", list}, {{"LUMVAR_PRINTER", dir.File("p")}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_EQ(outcome.errors,
            "lumvar: " + list +
                ":2: \"HELLO WORLD\" is too long for one printer line: its bar rows are broken across printer lines "
                "and it will not scan (at /1 at most 9 characters fit with the IBM/Epson profile)\n"
                "lumvar: " +
                list + ":3: \"BIN_07\": \"_\" draws no bars; the bar code reads \"BIN07\"\n" + "lumvar: " + list +
                ":3: 3 labels sent, 0 empty lines skipped\n");
  EXPECT_EQ(ReadFile(dir.File("p")), SingleRuns({"HELLO", "HELLO WORLD", "BIN_07"}, {}));
}

// Only --batch, exactly and first, asks for a list. Another spelling is a
// single run as the original reads it; where that shows the usage text, the
// status is 2 and standard error says why, so that a script can tell that
// nothing was printed.
TEST(ListEndToEndTest, OnlyBatchAsTheFirstWordIsAList) {
  TempDir dir;
  const std::string list = WriteList(dir, "A\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string listLike;  // the word that standard error names
    bool printsList, printsLabel;
  } cases[] = {
      {{"--batch", list}, 0, "", true, false},
      {{"--batch", list, "/HP"}, 0, "", true, false},
      // The shell took the quotes away: a text, printed as the original does.
      {{"--BATCH", list}, 0, "", false, true},
      {{"/HP", "--batch", list}, 0, "", false, true},
      // A quote left in: the arguments stand as typed, and no text is quoted.
      {{"--BATCH\""}, 2, "--BATCH", false, false},
      {{"--Batch", list + "\""}, 2, "--Batch", false, false},
      {{"/HP", "--batch", list + "\""}, 2, "--batch", false, false},
      {{"\"--batch\""}, 0, "", false, true},
      {{"a\"b"}, 0, "", false, false},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const std::string& arg : c.args) words += "[" + arg + "] ";
    SCOPED_TRACE(words);
    std::filesystem::remove(dir.File("p"));
    const RunOutcome outcome = RunLumvar(c.args, {{"LUMVAR_PRINTER", dir.File("p")}});
    EXPECT_EQ(outcome.status, c.status);
    const bool usage = outcome.output.find(UsageText()) != std::string::npos;
    EXPECT_EQ(usage, !c.printsList && !c.printsLabel) << outcome.output;
    EXPECT_EQ(outcome.errors.find(" sent, 0 empty lines skipped") != std::string::npos, c.printsList) << outcome.errors;
    EXPECT_EQ(std::filesystem::exists(dir.File("p")), c.printsList || c.printsLabel);
    if (c.listLike.empty()) {
      EXPECT_EQ(outcome.errors.find("does not ask for a list"), std::string::npos) << outcome.errors;
    } else {
      EXPECT_NE(outcome.errors.find(NotAListText(c.listLike) + "\n"), std::string::npos) << outcome.errors;
    }
  }
}

// A LaserJet's sheet holds twelve labels whole: after the reset that begins
// the list, a form feed goes before the 13th, 25th and 37th of forty, and
// nothing else changes.
TEST(ListEndToEndTest, LaserJetListsStartANewSheetBeforeALabelWouldStraddleOne) {
  std::vector<std::string> texts;
  for (int i = 1; i <= 40; ++i) texts.push_back("ITEM" + std::to_string(i));
  TempDir dir;
  const RunOutcome outcome =
      RunLumvar({"--batch", WriteList(dir, Joined(texts)), "/HP"}, {{"LUMVAR_PRINTER", dir.File("p")}});
  EXPECT_EQ(outcome.status, 0);
  std::string expected(kPclReset);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i == 12 || i == 24 || i == 36) expected += "\f";
    expected += testing::ExpectedStream(texts[i], true);
  }
  EXPECT_TRUE(ReadFile(dir.File("p")) == expected);
  // Epson paper is continuous: no form feed at all.
  RunLumvar({"--batch", dir.File("list.txt")}, {{"LUMVAR_PRINTER", dir.File("epson")}});
  EXPECT_EQ(ReadFile(dir.File("epson")).find('\f'), std::string::npos);
}

// On a terminal, standard error shows how far the list has come.
TEST(ListEndToEndTest, ProgressOnATerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  TempDir dir;
  LumvarRun run = testing::MakeRun({"--batch", WriteList(dir, "A\nB\nC\n")}, {{"LUMVAR_PRINTER", dir.File("p")}});
  run.errors = testing::Handle::kGiven;
  run.errorsFd = slave;
  const RunOutcome outcome = RunLumvar(run);
  close(slave);
  const std::string screen = testing::ReadWhatIsThere(master, 1000);
  close(master);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(screen.find("\rlumvar: " + dir.File("list.txt") + ":1: 1 of 3 labels sent"), std::string::npos) << screen;
  EXPECT_TRUE(EndsWith(screen, ":3: 3 labels sent, 0 empty lines skipped\r\n")) << screen;
}

// The progress lines that a screen shows: each written over the last from
// the start of its row (after a CR), and not ended by a line end (which the
// terminal shows as CR LF).
std::vector<std::string> ProgressLines(const std::string& screen) {
  std::vector<std::string> lines;
  for (std::size_t at = screen.find('\r'); at != std::string::npos;) {
    const std::size_t next = screen.find('\r', at + 1);
    const std::string piece = screen.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    const bool endedByALineEnd = next != std::string::npos && screen.compare(next, 2, "\r\n") == 0;
    if (!piece.empty() && piece.find('\n') == std::string::npos && !endedByALineEnd) lines.push_back(piece);
    at = next;
  }
  return lines;
}

// On a console narrower than a progress line, each line still keeps to one
// row with its last column free, so that no row is left behind; the last
// one tells that the end of the job is waited for.
TEST(ListEndToEndTest, ProgressFitsANarrowConsole) {
  winsize narrow{};
  narrow.ws_row = 24;
  narrow.ws_col = 40;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &narrow), 0);
  TempDir dir;
  LumvarRun run = testing::MakeRun({"--batch", WriteList(dir, "A\nB\nC\n")}, {{"LUMVAR_PRINTER", dir.File("p")}});
  run.errors = testing::Handle::kGiven;
  run.errorsFd = slave;
  const RunOutcome outcome = RunLumvar(run);
  close(slave);
  const std::string screen = testing::ReadWhatIsThere(master, 1000);
  close(master);
  EXPECT_EQ(outcome.status, 0);
  const std::vector<std::string> lines = ProgressLines(screen);
  ASSERT_FALSE(lines.empty()) << screen;
  for (const std::string& line : lines) EXPECT_LE(line.size(), 39u) << line;
  EXPECT_NE(screen.find("\r3 of 3 labels sent, waiting for the"), std::string::npos) << screen;
}

// A printer that has not yet taken the end of the job: while lumvar waits
// for it, the terminal shows the whole count and that it waits, however
// quickly the labels went out.
TEST(ListEndToEndTest, ProgressShowsDuringTheEndOfJobWait) {
  // A receive window far smaller than the list, and nobody reading: the
  // list fits in lumvar's send buffer, but its end is not acknowledged.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  const int smallBuffer = 1;
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &smallBuffer, sizeof smallBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  winsize wide{};
  wide.ws_row = 24;
  wide.ws_col = 250;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &wide), 0);
  TempDir dir;
  std::string list;
  for (int i = 0; i < 40; ++i) list += "W" + std::to_string(i) + "\n";
  LumvarRun run = testing::MakeRun({"--batch", WriteList(dir, list)},
                                   {{"LUMVAR_PRINTER", "socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port))},
                                    {"LUMVAR_PRINTER_TIMEOUT", "20"}});
  run.errors = testing::Handle::kGiven;
  run.errorsFd = slave;
  std::atomic<bool> ended = false;
  RunOutcome outcome;
  std::thread lumvar([&] {
    outcome = RunLumvar(run);
    ended = true;
  });
  // What the terminal shows until it tells of the wait (or lumvar ends).
  const std::string waiting = "40 of 40 labels sent, waiting for the printer to take the end of the job";
  std::string screen;
  char buffer[4096];
  for (pollfd ready{master, POLLIN, 0}; screen.find(waiting) == std::string::npos && poll(&ready, 1, 10000) == 1;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_NE(screen.find(waiting), std::string::npos) << screen;
  EXPECT_FALSE(ended) << "the printer has not taken the end of the job yet";
  // Now the printer takes it all.
  const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  std::string received;
  for (ssize_t n; connection >= 0 && (n = read(connection, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(n));
  lumvar.join();
  close(connection);
  close(listener);
  close(slave);
  close(master);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(std::count(received.begin(), received.end(), '*'), 80) << "40 labels, each text between its stars";
}

// Ctrl-C in the middle of a list: the label in hand goes out whole, so the
// printer is not left with half a label in condensed print; standard error
// names the first label not sent; and the process ends by the signal, as a
// shell expects. Labels far longer than a pipe's atomic write (texts of 1000
// characters) make sure that the signal finds one half written.
TEST(ListEndToEndTest, InterruptFinishesTheLabelInHand) {
  TempDir dir;
  const std::string fifo = dir.File("printer");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int printer = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(printer, 0);
  ASSERT_GT(fcntl(printer, F_SETPIPE_SZ, 4096), 0) << "the smallest FIFO: a label is many times its size";
  constexpr int kLabels = 100;
  std::vector<std::string> texts, labels;
  std::string list;
  for (int i = 1; i <= kLabels; ++i) {
    texts.push_back("L" + std::to_string(1000 + i) + std::string(1000, 'A'));
    list += texts.back() + "\n";
    const BarCode code = BuildBarString(texts.back());
    labels.push_back(*PrintedBytes(kIbmEpsonProfile, code.barString, code.codeText, 1));
  }
  ASSERT_GT(labels[0].size(), 2u * PIPE_BUF);
  LumvarRun run =
      testing::MakeRun({"--batch", WriteList(dir, list)}, {{"LUMVAR_PRINTER", fifo}, {"LUMVAR_PRINTER_TIMEOUT", "20"}});
  std::atomic<pid_t> pid = 0;
  run.started = [&pid](pid_t started) { pid = started; };
  RunOutcome outcome;
  // A writer of the test's own until lumvar has ended: the printer's end of
  // the FIFO sees its end only then, not before lumvar has opened it.
  const int held = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  std::thread lumvar([&] {
    outcome = RunLumvar(run);
    close(held);
  });
  // The printer takes some labels, then the user presses Ctrl-C; the
  // printer goes on taking what comes.
  std::string received;
  bool interrupted = false;
  char buffer[65536];
  for (pollfd ready{printer, POLLIN, 0}; poll(&ready, 1, 10000) == 1;) {
    const ssize_t n = read(printer, buffer, sizeof buffer);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) break;  // lumvar has ended
    received.append(buffer, static_cast<std::size_t>(n));
    if (!interrupted && received.size() > 5 * labels[0].size() && pid != 0) {
      // The printer stops taking bytes until lumvar is stuck in the middle
      // of a label: the FIFO is full.
      const int capacity = fcntl(printer, F_GETPIPE_SZ);
      for (int held = 0; ioctl(printer, FIONREAD, &held) == 0 && held < capacity;) poll(nullptr, 0, 1);
      ASSERT_EQ(kill(pid, SIGINT), 0);
      interrupted = true;
    }
  }
  lumvar.join();
  close(printer);
  ASSERT_TRUE(interrupted) << received.size() << " bytes; " << outcome.errors << outcome.output;
  EXPECT_FALSE(outcome.exited);
  EXPECT_EQ(outcome.signal, SIGINT);
  // Whole labels, the first ones of the list, each ending in normal print.
  std::size_t whole = 0, at = 0;
  while (whole < labels.size() && received.compare(at, labels[whole].size(), labels[whole]) == 0)
    at += labels[whole++].size();
  EXPECT_EQ(at, received.size()) << "a label cut after byte " << received.size() - at << " of it";
  ASSERT_GT(whole, 5u);
  ASSERT_LT(whole, labels.size());
  EXPECT_NE(outcome.errors.find(":" + std::to_string(whole + 1) + ": " +
                                StoppedText("SIGINT", texts[whole], static_cast<long>(kLabels - whole)) + "\n"),
            std::string::npos)
      << outcome.errors;
}

}  // namespace
}  // namespace lumvar
