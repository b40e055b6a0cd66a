// The CUPS filter, lumvartopdf, as CUPS runs it: the real binary with
// CUPS's arguments, then a private cupsd whose queue takes PDF only and
// keeps each job's document.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/memory_printer.h"
#include "tests/png_image.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::CommandOutput;
using testing::LumvarRun;
using testing::ReadFile;
using testing::RunOutcome;
using testing::TempDir;

constexpr const char* kScript = LUMVAR_SOURCE_DIR "/tests/cups/private-cupsd.sh";
constexpr const char* kDriverlessScript = LUMVAR_SOURCE_DIR "/tests/cups/private-driverless.sh";
constexpr const char* kQueue = "lumvar_filter";
constexpr const char* kReading = "INFO: reading the lumvar stream\n";

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string PdfToolsMissing() {
  for (const char* tool : {"pdfinfo", "pdftoppm", "zbarimg"})
    if (!testing::HaveTool(tool)) return std::string(tool) + " (poppler-utils, zbar-tools) is not installed";
  return "";
}

// lumvar's stream of these labels, as the real program writes it.
std::string LabelStream(const TempDir& dir, const std::vector<std::string>& texts, bool hp) {
  const std::string items = dir.File("items.txt"), stream = dir.File(hp ? "hp.prn" : "epson.prn");
  std::string lines;
  for (const std::string& text : texts) lines += text + "\n";
  WriteFile(items, lines);
  (void)unlink(stream.c_str());
  std::vector<std::string> args = {"--batch", items};
  if (hp) args.emplace_back("/HP");
  const RunOutcome outcome = testing::RunLumvar(args, {{"LUMVAR_PRINTER", stream}});
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  return ReadFile(stream);
}

std::vector<std::string> Labels(int count) {
  std::vector<std::string> texts;
  for (int i = 1; i <= count; ++i) texts.push_back("LABEL" + std::to_string(i));
  return texts;
}

LumvarRun FilterRun(std::vector<std::string> args) {
  LumvarRun run = testing::MakeRun(std::move(args), {});
  run.binary = LUMVAR_FILTER_BINARY;
  run.killAfterSeconds = 120;
  return run;
}

std::string PdfInfo(const std::string& pdf, const std::string& field) {
  std::istringstream info(CommandOutput("pdfinfo '" + pdf + "' 2>&1"));
  for (std::string line; std::getline(info, line);)
    if (line.rfind(field + ":", 0) == 0) return line.substr(line.find_first_not_of(' ', field.size() + 1));
  return "";
}

int PageCount(const std::string& pdf) { return std::atoi(PdfInfo(pdf, "Pages").c_str()); }

// The resolution at which a module is measured (1/60 in is 10 pixels),
// and a cheaper one at which labels are only read.
constexpr int kDpi = 600, kReadingDpi = 300;

// One page of the PDF as a picture, its top part only when a height is
// given (in inches).
std::string RenderPage(const std::string& pdf, int page, const std::string& prefix, int dpi, double top = 0) {
  const std::string number = std::to_string(page);
  const std::string crop = top > 0 ? " -x 0 -y 0 -W 100000 -H " + std::to_string(static_cast<int>(top * dpi)) : "";
  CommandOutput("pdftoppm -r " + std::to_string(dpi) + crop + " -gray -png -singlefile -f " + number + " -l " + number +
                " '" + pdf + "' '" + prefix + "'");
  return prefix + ".png";
}

// What zbar reads on every page, page by page.
std::vector<std::vector<std::string>> ReadPages(const std::string& pdf, const TempDir& dir) {
  std::vector<std::vector<std::string>> pages;
  for (int page = 1; page <= PageCount(pdf); ++page) {
    const std::string png = RenderPage(pdf, page, dir.File("page"), kReadingDpi);
    std::istringstream read(CommandOutput("zbarimg --quiet --raw '" + png + "' 2>/dev/null"));
    pages.emplace_back();
    for (std::string line; std::getline(read, line);) pages.back().push_back(line);
  }
  return pages;
}

// The narrowest bar and the narrowest gap between bars, in pixels, on the
// row of the picture that holds the most ink: a row through a bar code.
std::pair<int, int> NarrowestBarAndGap(const testing::Png& image) {
  int best = -1, bestInk = -1;
  for (int y = 0; y < image.height; ++y) {
    int ink = 0;
    for (int x = 0; x < image.width; ++x) ink += image.Ink(x, y) ? 1 : 0;
    if (ink > bestInk) std::tie(best, bestInk) = std::make_pair(y, ink);
  }
  int bar = INT32_MAX, gap = INT32_MAX;
  int runStart = 0;
  bool seenInk = false;
  for (int x = 1; x <= image.width; ++x) {
    const bool before = image.Ink(x - 1, best);
    if (x < image.width && image.Ink(x, best) == before) continue;
    const int run = x - runStart;
    if (before) {
      bar = std::min(bar, run);
      seenInk = true;
    } else if (seenInk && x < image.width) {
      gap = std::min(gap, run);  // between two bars, not the margin
    }
    runStart = x;
  }
  return {bar, gap};
}

// ---------------------------------------------------------------------------
// The filter on its own.

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = PdfToolsMissing(); !missing.empty()) LUMVAR_SKIP(missing);
  }
  TempDir dir;
};

// A document that is not lumvar's, or that fails to print, is an ERROR:
// line and exit status 1, never a page, blank or not.
TEST_F(FilterTest, WhatCannotBePrintedIsAnError) {
  std::string damaged = testing::ExpectedStream("HELLO", false);
  damaged.insert(7, "\x1b\x7f");
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"pcl",
       "\x1b"
       "Ehello\r\n\f",
       "ERROR: the document is not a lumvar stream"},
      {"escp", "\x1b@hello\r\n\f", "ERROR: the document is not a lumvar stream"},
      {"empty", "", "ERROR: the document is not a lumvar stream"},
      {"png", "\x89PNG\r\n\x1a\n", "ERROR: the document is not a lumvar stream"},
      {"reset line", "\r\n\x12\r\n", "ERROR: the document is not a lumvar stream"},
      {"damaged", damaged, "ERROR: the lumvar stream cannot be printed: unsupported Epson command ESC 127"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("job"), c.bytes);
    for (const bool fromFile : {true, false}) {
      LumvarRun run = FilterRun({"7", "user", "title", "1", ""});
      const int input = open(dir.File("job").c_str(), O_RDONLY | O_CLOEXEC);
      if (fromFile) {
        run.args.push_back(dir.File("job"));
      } else {
        run.input = testing::Handle::kGiven;
        run.inputFd = input;
      }
      const RunOutcome outcome = testing::RunLumvar(run);
      close(input);
      EXPECT_TRUE(outcome.exited);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.output, "");
      EXPECT_NE(outcome.errors.find("\n" + c.error), std::string::npos) << outcome.errors;
    }
  }
  const std::vector<std::string> usages[] = {
      {"7", "user", "title", "1"},
      {"7", "user", "title", "1", "", "a", "b"},
      {"7", "user", "title", "0", "", dir.File("job")},
      {"7", "user", "title", "x", "", dir.File("job")},
      {"7", "user", "title", "1", "", dir.File("no such file")},
  };
  for (const std::vector<std::string>& args : usages) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunOutcome outcome = testing::RunLumvar(FilterRun(args));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "");
    EXPECT_NE(outcome.errors.find("ERROR: "), std::string::npos) << outcome.errors;
  }
}

// The sheet is the job's media, else PageSize, else letter, for both
// families; the bars keep their width on it.
TEST_F(FilterTest, SheetIsTheJobsMedia) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "612 x 792 pts (letter)"},
      {"media=iso_a4_210x297mm", "595.276 x 841.89 pts (A4)"},
      {"PageSize=A4", "595.276 x 841.89 pts (A4)"},
      {"PageSize=A4 media=Letter", "612 x 792 pts (letter)"},
      {"media=na_legal_8.5x14in", "612 x 1008 pts"},
  };
  for (const bool hp : {true, false}) {
    WriteFile(dir.File("label.prn"), testing::ExpectedStream("HELLO", hp));
    for (const auto& [options, size] : cases) {
      SCOPED_TRACE(::testing::Message() << (hp ? "HP, " : "Epson, ") << options);
      const RunOutcome outcome =
          testing::RunLumvar(FilterRun({"7", "user", "title", "1", options, dir.File("label.prn")}));
      EXPECT_EQ(outcome.status, 0) << outcome.errors;
      EXPECT_EQ(outcome.errors.find("ERROR"), std::string::npos) << outcome.errors;
      WriteFile(dir.File("label.pdf"), outcome.output);
      EXPECT_EQ(PdfInfo(dir.File("label.pdf"), "Page size"), size);
      EXPECT_EQ(PageCount(dir.File("label.pdf")), 1);
    }
  }
  // The printer's warnings are the job's, and the label prints all the same.
  const std::string label = testing::ExpectedStream("HELLO", true);
  WriteFile(dir.File("warned.prn"), label + "\x1b&k2G" + label);
  const RunOutcome warned = testing::RunLumvar(FilterRun({"7", "user", "title", "1", "", dir.File("warned.prn")}));
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(
      warned.errors.find("\nWARNING: skipped PCL command ESC &k2G at offset " + std::to_string(label.size()) + "\n"),
      std::string::npos)
      << warned.errors;
  EXPECT_EQ(warned.output.rfind("%PDF-", 0), 0u);
  const RunOutcome outcome =
      testing::RunLumvar(FilterRun({"7", "user", "title", "1", "media=Legal", dir.File("label.prn")}));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.errors.find("WARNING: media \"Legal\" names no sheet size: printing on letter"), std::string::npos)
      << outcome.errors;
}

// Copies are the filter's to make only when it reads a file: reading
// standard input, it is one of several filters, and another makes them.
TEST_F(FilterTest, CopiesOnlyFromAFile) {
  WriteFile(dir.File("list.prn"), LabelStream(dir, Labels(30), false));
  const auto pages = [this](const RunOutcome& outcome) {
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    WriteFile(dir.File("list.pdf"), outcome.output);
    return PageCount(dir.File("list.pdf"));
  };
  const int one = pages(testing::RunLumvar(FilterRun({"7", "user", "title", "1", "", dir.File("list.prn")})));
  ASSERT_GT(one, 1);
  EXPECT_EQ(pages(testing::RunLumvar(FilterRun({"7", "user", "title", "2", "", dir.File("list.prn")}))), 2 * one);
  LumvarRun fromInput = FilterRun({"7", "user", "title", "2", ""});
  fromInput.input = testing::Handle::kGiven;
  fromInput.inputFd = open(dir.File("list.prn").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(pages(testing::RunLumvar(fromInput)), one);
  close(fromInput.inputFd);
}

// CUPS cancels a job with SIGTERM: the page in hand is finished, the PDF
// closed after it, and the filter ends well. The signal comes while the
// filter waits for its stream, once it has said that it reads it.
TEST_F(FilterTest, TerminationFinishesThePageInHand) {
  const std::string list = LabelStream(dir, Labels(30), false);
  int input[2], errors[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
  LumvarRun run = FilterRun({"7", "user", "title", "1", ""});
  run.input = testing::Handle::kGiven;
  run.inputFd = input[0];
  run.errors = testing::Handle::kGiven;
  run.errorsFd = errors[1];
  std::string told;
  run.started = [&](pid_t pid) {
    close(input[0]);
    close(errors[1]);
    char c;
    while (told.find(kReading) == std::string::npos && read(errors[0], &c, 1) == 1) told.push_back(c);
    kill(pid, SIGTERM);
    EXPECT_EQ(write(input[1], list.data(), list.size()), static_cast<ssize_t>(list.size()));
    close(input[1]);
  };
  const RunOutcome outcome = testing::RunLumvar(run);
  char buffer[4096];
  for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<std::size_t>(n));
  close(errors[0]);
  EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 0) << told;
  EXPECT_NE(told.find("INFO: stopped, as asked, after page 1\n"), std::string::npos) << told;
  WriteFile(dir.File("stopped.pdf"), outcome.output);
  EXPECT_EQ(PageCount(dir.File("stopped.pdf")), 1);
  EXPECT_EQ(ReadPages(dir.File("stopped.pdf"), dir).at(0).size(), 12u) << "the first page, whole";
}

// A reader that goes away is an ERROR: line, not death by SIGPIPE.
TEST_F(FilterTest, ReaderThatGoesAwayIsAnError) {
  WriteFile(dir.File("label.prn"), testing::ExpectedStream("HELLO", true));
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  close(output[0]);
  LumvarRun run = FilterRun({"7", "user", "title", "1", "", dir.File("label.prn")});
  run.output = testing::Handle::kGiven;
  run.outputFd = output[1];
  const RunOutcome outcome = testing::RunLumvar(run);
  close(output[1]);
  EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.errors.find("\nERROR: "), std::string::npos) << outcome.errors;
}

// cmake --install puts the filter where CUPS looks for filters, with the
// mode that cupsd demands (no one else may write it), and the mime files
// where CUPS reads them.
TEST(FilterInstallTest, InstallPutsFilterAndMimeFilesInCupsPlaces) {
  const TempDir prefix;
  int status = -1;
  const std::string log = CommandOutput(
      "'" LUMVAR_CMAKE_COMMAND "' --install '" LUMVAR_BUILD_DIR "' --prefix '" + prefix.path + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << log;
  struct stat filter {};
  ASSERT_EQ(stat(prefix.File("lib/cups/filter/lumvartopdf").c_str(), &filter), 0) << log;
  EXPECT_EQ(filter.st_mode & 07777, 0755u);
  EXPECT_EQ(ReadFile(prefix.File("share/cups/mime/lumvar.types")),
            ReadFile(LUMVAR_SOURCE_DIR "/preview/cups/lumvar.types"));
  EXPECT_EQ(ReadFile(prefix.File("share/cups/mime/lumvar.convs")),
            ReadFile(LUMVAR_SOURCE_DIR "/preview/cups/lumvar.convs"));
}

// ---------------------------------------------------------------------------
// Through a private cupsd.

std::string CupsdMissing() {
  if (access("/usr/sbin/cupsd", X_OK) != 0) return "cupsd is not installed (Debian package cups-daemon)";
  if (access("/usr/sbin/lpadmin", X_OK) != 0) return "lpadmin is not installed (cups-client)";
  for (const char* tool : {"lp", "ipptool"})
    if (!testing::HaveTool(tool)) return std::string(tool) + " is not installed (cups-client, cups-ipp-utils)";
  if (geteuid() != 0) return "a private cupsd with its own backend and filter needs root";
  return PdfToolsMissing();
}

// What a driverless printer of the tests' own needs, on top of the private
// cupsd: ippeveprinter, which starts only where DNS-SD runs, so a D-Bus
// system bus and an avahi daemon of its own (in namespaces of its own),
// and the server's ipp backend and pdftopdf filter.
std::string DriverlessMissing() {
  const std::pair<const char*, const char*> programs[] = {
      {"/usr/sbin/ippeveprinter", "cups-ipp-utils"},
      {"/usr/bin/dbus-daemon", "dbus"},
      {"/usr/bin/dbus-send", "dbus"},
      {"/usr/sbin/avahi-daemon", "avahi-daemon"},
      {"/usr/lib/cups/backend/ipp", "cups-daemon"},
      {"/usr/lib/cups/filter/pdftopdf", "cups-filters"},
  };
  for (const auto& [program, package] : programs)
    if (access(program, X_OK) != 0) return std::string(program) + " is not installed (Debian package " + package + ")";
  if (const std::string missing = testing::PrivateMountsMissing(); !missing.empty()) return missing;
  if (std::system("/usr/bin/unshare --mount --net /bin/true 2> /dev/null") != 0)
    return "no private network namespace can be made here, for avahi-daemon";
  return "";
}

class CupsFilterQueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skipReason = new std::string(CupsdMissing());
    if (!skipReason->empty()) return;
    dir = new TempDir;
    chmod(dir->path.c_str(), 0755);
    mkdir(dir->File("client").c_str(), 0755);
    port = testing::StartPrivateCupsd(kScript, dir->File("cups"), kQueue, Output(),
                                      "LUMVAR_FILTER='" LUMVAR_FILTER_BINARY "' ");
    if (port == 0) *skipReason = "the private cupsd did not start (see the messages above)";
  }

  static void TearDownTestSuite() {
    if (dir) testing::StopPrivateCupsd(kScript, dir->File("cups"));
    if (dir && printerPort != 0)
      std::system(("'" + std::string(kDriverlessScript) + "' stop " + PrinterFolder()).c_str());
    printerPort = 0;
    delete dir;
    delete skipReason;
    dir = nullptr;
    skipReason = nullptr;
  }

  void SetUp() override {
    if (!skipReason->empty()) LUMVAR_SKIP(*skipReason);
  }

  static std::string Output() { return dir->File("queue.prn"); }
  static std::string Server() { return "127.0.0.1:" + std::to_string(port); }
  static std::string Driver() { return std::string(kQueue) + "_driver"; }
  static std::string Driverless() { return std::string(kQueue) + "_driverless"; }
  static std::string PrinterFolder() { return dir->File("driverless"); }

  // The driverless printer, and the server's driverless queue on it, made
  // when a test first needs them; why there are none, or "".
  static std::string StartDriverless() {
    if (printerPort != 0) return "";
    if (const std::string missing = DriverlessMissing(); !missing.empty()) return missing;
    mkdir(PrinterFolder().c_str(), 0755);
    // The port is free when asked for, and may be taken before the printer
    // binds it: then another one is tried.
    for (int tries = 0; tries < 3 && printerPort == 0; ++tries) {
      const int port = testing::UnusedLoopbackPort();
      const std::string start = "'" + std::string(kDriverlessScript) + "' start " + PrinterFolder() + " " +
                                std::to_string(port) + " " + Output() + ".driverless";
      if (std::system(start.c_str()) == 0) printerPort = port;
    }
    if (printerPort == 0) return "the private driverless printer did not start (see the messages above)";
    int status = -1;
    const std::string said =
        CommandOutput(Client() + "/usr/sbin/lpadmin -h " + Server() + " -p " + Driverless() +
                          " -E -v ipp://127.0.0.1:" + std::to_string(printerPort) + "/ipp/print -m everywhere 2>&1",
                      &status);
    if (status != 0) return "lpadmin made no driverless queue: " + said;
    const auto accepting = [] {
      const std::string queues = CommandOutput("LC_ALL=C " + Client() + "lpstat -h " + Server() + " -a");
      return queues.find(Driverless() + " accepting") != std::string::npos;
    };
    if (!testing::WaitUntil(accepting)) return "the driverless queue does not accept jobs";
    return "";
  }

  // A client of its own: no lpoptions or client.conf of the machine's.
  static std::string Client() {
    return "CUPS_SERVERROOT='" + dir->File("client") + "' HOME='" + dir->File("client") + "' ";
  }

  // lp's job on the queue; its number, or 0 when lp refused it.
  static int Print(const std::string& queue, const std::string& file, const std::string& options = "") {
    const std::string said = CommandOutput("LC_ALL=C " + Client() + "lp -h " + Server() + " -d " + queue + " " +
                                           options + " '" + file + "'");
    const std::string prefix = "request id is " + queue + "-";
    if (said.rfind(prefix, 0) != 0) return 0;
    return std::atoi(said.c_str() + prefix.size());
  }

  // Where the device of a queue that takes no raw stream keeps its
  // document for the job. The driverless printer numbers the jobs as they
  // come to it, and the queue sends it every job, one at a time, in the
  // queue's order.
  static std::string DocumentOf(int job, const std::string& queue) {
    return queue == Driverless() ? Output() + ".driverless-" + std::to_string(JobsOnQueueUpTo(queue, job))
                                 : Output() + ".driver-" + std::to_string(job);
  }

  // The document that the device got for the job, which appears whole.
  static std::string Delivered(int job, const std::string& queue = Driver()) {
    const std::string path = DocumentOf(job, queue);
    EXPECT_TRUE(testing::WaitUntil([&path] { return access(path.c_str(), F_OK) == 0; }))
        << "job " << job << " delivered nothing: " << JobAttribute(queue, job, "job-state") << ", "
        << JobAttribute(queue, job, "job-printer-state-message") << "\n"
        << CommandOutput("grep -F '[Job " + std::to_string(job) + "]' '" + dir->File("cups/log/error_log") + "'")
        << (queue == Driverless() ? ReadFile(PrinterFolder() + "/printer.log") : "");
    return path;
  }

  // lumvar's own run printing to the queue; the document that its one job
  // delivered to the driver queue's device, or the raw queue's file.
  static RunOutcome PrintWithLumvar(const std::string& queue, const std::vector<std::string>& args,
                                    testing::Environment more = {}) {
    more.insert(more.end(), {{"LUMVAR_PRINTER", "cups:" + queue},
                             {"CUPS_SERVER", Server()},
                             {"CUPS_SERVERROOT", dir->File("client")},
                             {"HOME", dir->File("client")}});
    return testing::RunLumvar(args, more);
  }

  // The jobs on a queue so far, done or not: the next is one more.
  static int JobsSoFar() {
    const std::string shown = CommandOutput("LC_ALL=C " + Client() + "lpstat -h " + Server() + " -W all -o");
    return static_cast<int>(std::count(shown.begin(), shown.end(), '\n'));
  }

  // How many of the queue's jobs, done or not, are this one or older.
  static int JobsOnQueueUpTo(const std::string& queue, int job) {
    std::istringstream shown(CommandOutput("LC_ALL=C " + Client() + "lpstat -h " + Server() + " -W all -o " + queue));
    int count = 0;
    for (std::string line; std::getline(shown, line);)
      if (line.rfind(queue + "-", 0) == 0 && std::atoi(line.c_str() + queue.size() + 1) <= job) ++count;
    return count;
  }

  // A job's attribute, or the queue's (job 0), as ipptool shows it: "name
  // (type) = value".
  static std::string JobAttribute(const std::string& queue, int job, const std::string& name) {
    const std::string test = dir->File(job == 0 ? "get-printer.test" : "get-job.test");
    if (access(test.c_str(), F_OK) != 0)
      WriteFile(test, std::string("{\n OPERATION ") + (job == 0 ? "Get-Printer-Attributes" : "Get-Job-Attributes") +
                          "\n GROUP operation-attributes-tag\n"
                          " ATTR charset attributes-charset utf-8\n"
                          " ATTR naturalLanguage attributes-natural-language en\n"
                          " ATTR uri printer-uri $uri\n" +
                          (job == 0 ? "" : " ATTR integer job-id $job_id\n") +
                          " ATTR name requesting-user-name root\n"
                          " DISPLAY job-state\n DISPLAY job-state-reasons\n DISPLAY job-printer-state-message\n"
                          " DISPLAY document-format-detected\n DISPLAY document-format\n"
                          " DISPLAY printer-state-message\n}\n");
    std::istringstream shown(CommandOutput(Client() + "ipptool -t -d job_id=" + std::to_string(job) + " ipp://" +
                                           Server() + "/printers/" + queue + " '" + test + "' 2>&1"));
    for (std::string line; std::getline(shown, line);) {
      const std::size_t at = line.find_first_not_of(' ');
      if (at == std::string::npos || line.compare(at, name.size() + 2, name + " (") != 0) continue;
      const std::size_t value = line.find(" = ");
      return value == std::string::npos ? "" : line.substr(value + 3);
    }
    return "";
  }

  static std::string PrinterAttribute(const std::string& queue, const std::string& name) {
    return JobAttribute(queue, 0, name);
  }

  // What lumvar says when it sends its job to the queue for the filter.
  static std::string SentAsLumvar(const std::string& queue) {
    return "lumvar: CUPS queue " + queue +
           ": the job is sent as application/vnd.lumvar, for CUPS's lumvartopdf filter (the queue takes no raw "
           "stream)\n";
  }

  static void ExpectLabelAtTrueSize(const std::string& pdf, const std::string& text, double moduleInches) {
    // A single label lies in the sheet's top 3 inches.
    const std::string png = RenderPage(pdf, 1, dir->File("label"), kDpi, 3);
    EXPECT_EQ(CommandOutput("zbarimg --quiet --raw '" + png + "' 2>/dev/null"), text + "\n");
    const auto [bar, gap] = NarrowestBarAndGap(testing::ReadPng(png));
    const double module = moduleInches * kDpi;
    EXPECT_NEAR(bar, module, 1) << "the narrowest bar";
    EXPECT_NEAR(gap, module, 1) << "the narrowest gap";
  }

  static inline TempDir* dir = nullptr;
  static inline std::string* skipReason = nullptr;
  static inline int port = 0;
  static inline int printerPort = 0;  // the driverless printer's, once it runs
};

// The queues on which lumvar's stream prints through the filter: one with a
// PPD that takes PDF, and a driverless one, whose PPD the server makes from
// what an IPP Everywhere printer says of itself.
struct FilterQueueCase {
  const char* name;
  bool driverless;
};

void PrintTo(const FilterQueueCase& queue, std::ostream* out) { *out << queue.name; }

class FilterQueueTest : public CupsFilterQueueTest, public ::testing::WithParamInterface<FilterQueueCase> {
 protected:
  void SetUp() override {
    CupsFilterQueueTest::SetUp();
    if (IsSkipped() || HasFatalFailure() || !GetParam().driverless) return;
    if (const std::string missing = StartDriverless(); !missing.empty()) LUMVAR_SKIP(missing);
  }

  std::string Queue() const { return GetParam().driverless ? Driverless() : Driver(); }
};

INSTANTIATE_TEST_SUITE_P(Queues, FilterQueueTest,
                         ::testing::Values(FilterQueueCase{"pdf_device", false}, FilterQueueCase{"driverless", true}),
                         [](const ::testing::TestParamInfo<FilterQueueCase>& info) { return info.param.name; });

struct FamilyCase {
  bool hp;
  double module;  // inches
};
constexpr FamilyCase kFamilies[] = {{true, 1.0 / 60}, {false, 7.0 / 240}};

// lp on a queue that takes no raw stream: CUPS types lumvar's stream as
// its own and runs the filter, and the device gets the PDF of the job's
// sheet, on which the label scans at true size.
TEST_P(FilterQueueTest, LabelPrintsAtTrueSizeOnTheJobsMedia) {
  const std::pair<std::string, std::string> media[] = {{"", "612 x 792 pts (letter)"},
                                                       {"-o media=A4", "595.276 x 841.89 pts (A4)"}};
  for (const FamilyCase& family : kFamilies) {
    const std::string label = dir->File("label.prn");
    WriteFile(label, LabelStream(*dir, {"HELLO"}, family.hp));
    for (const auto& [options, size] : media) {
      SCOPED_TRACE(::testing::Message() << (family.hp ? "HP" : "Epson") << " " << options);
      const int job = Print(Queue(), label, options);
      ASSERT_GT(job, 0);
      const std::string pdf = Delivered(job, Queue());
      EXPECT_EQ(ReadFile(pdf).rfind("%PDF-", 0), 0u);
      EXPECT_EQ(JobAttribute(Queue(), job, "document-format-detected"), "application/vnd.lumvar");
      EXPECT_EQ(PdfInfo(pdf, "Page size"), size);
      ExpectLabelAtTrueSize(pdf, "HELLO", family.module);
    }
  }
}

// A list of 30 labels: every label scans, and each on one page only.
TEST_P(FilterQueueTest, EveryLabelOfAListScansOnOnePage) {
  for (const FamilyCase& family : kFamilies) {
    SCOPED_TRACE(family.hp ? "HP" : "Epson");
    const std::string list = dir->File("list.prn");
    WriteFile(list, LabelStream(*dir, Labels(30), family.hp));
    const int job = Print(Queue(), list);
    ASSERT_GT(job, 0);
    const std::vector<std::vector<std::string>> pages = ReadPages(Delivered(job, Queue()), *dir);
    EXPECT_GT(pages.size(), 1u);
    std::vector<std::string> read;
    for (const std::vector<std::string>& page : pages) read.insert(read.end(), page.begin(), page.end());
    std::vector<std::string> expected = Labels(30);
    std::sort(read.begin(), read.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
  }
}

// A raw queue gets lumvar's bytes as they are, though CUPS types them as
// lumvar's; on the PDF queue, ESC/P and PCL jobs that are not lumvar's are
// typed raw as before and reach the device unchanged.
TEST_F(CupsFilterQueueTest, RawJobsStayRaw) {
  const std::string label = dir->File("label.prn");
  const std::string bytes = testing::ExpectedStream("HELLO", true);
  WriteFile(label, bytes);
  const int job = Print(kQueue, label);
  ASSERT_GT(job, 0);
  EXPECT_TRUE(testing::WaitUntil([&bytes] { return ReadFile(Output()).size() >= bytes.size(); }));
  EXPECT_EQ(ReadFile(Output()), bytes);
  EXPECT_EQ(JobAttribute(kQueue, job, "document-format-detected"), "application/vnd.lumvar");

  for (const std::string other : {"\x1b"
                                  "Ehello\r\n\f",
                                  "\x1b@hello\r\n\f"}) {
    SCOPED_TRACE(::testing::PrintToString(other));
    WriteFile(dir->File("other.prn"), other);
    const int raw = Print(Driver(), dir->File("other.prn"));
    ASSERT_GT(raw, 0);
    EXPECT_EQ(ReadFile(Delivered(raw)), other);
    EXPECT_EQ(JobAttribute(Driver(), raw, "document-format-detected"), "application/vnd.cups-raw");
  }
}

// A damaged stream fails the job, and the filter's ERROR: line tells why:
// as the queue's state, and in the server's log for the job. (cupsd 2.4
// gives the job's own message as "Filter failed" instead when it sees the
// filter end before it has read the line.) The device gets no document.
TEST_P(FilterQueueTest, DamagedStreamFailsTheJob) {
  std::string damaged = testing::ExpectedStream("HELLO", false);
  damaged.insert(7, "\x1b\x7f");
  WriteFile(dir->File("damaged.prn"), damaged);
  const int job = Print(Queue(), dir->File("damaged.prn"));
  ASSERT_GT(job, 0);
  const auto ended = [this, job] {
    const std::string state = JobAttribute(Queue(), job, "job-state");
    return state != "" && state != "pending" && state != "processing";
  };
  ASSERT_TRUE(testing::WaitUntil(ended)) << JobAttribute(Queue(), job, "job-state");
  const std::string why = "the lumvar stream cannot be printed: unsupported Epson command ESC 127 at offset 7";
  EXPECT_EQ(JobAttribute(Queue(), job, "job-state"), "processing-stopped");
  EXPECT_NE(JobAttribute(Queue(), job, "job-state-reasons").find("job-completed-with-errors"), std::string::npos);
  const std::string logged = "] [Job " + std::to_string(job) + "] " + why + "\n";
  const std::string log = dir->File("cups/log/error_log");
  EXPECT_TRUE(testing::WaitUntil([&] { return ReadFile(log).find(logged) != std::string::npos; })) << ReadFile(log);
  EXPECT_EQ(PrinterAttribute(Queue(), "printer-state-message"), why);
  EXPECT_EQ(ReadFile(DocumentOf(job, Queue())).find("%PDF"), std::string::npos);
}

// lumvar itself, with LUMVAR_PRINTER=cups:QUEUE, on a queue that takes no
// raw stream: it sends its stream typed as lumvar's, so that CUPS runs the
// filter, and the label scans at true size; a list is one job.
TEST_P(FilterQueueTest, LumvarPrintsAtTrueSize) {
  for (const FamilyCase& family : kFamilies) {
    SCOPED_TRACE(family.hp ? "HP" : "Epson");
    std::vector<std::string> args = {"HELLO"};
    if (family.hp) args.emplace_back("/HP");
    const int job = JobsSoFar() + 1;
    const RunOutcome outcome = PrintWithLumvar(Queue(), args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, SentAsLumvar(Queue()));
    const std::string pdf = Delivered(job, Queue());
    EXPECT_EQ(JobAttribute(Queue(), job, "document-format"), "application/vnd.lumvar");
    EXPECT_EQ(PdfInfo(pdf, "Page size"), "612 x 792 pts (letter)");
    ExpectLabelAtTrueSize(pdf, "HELLO", family.module);
  }

  // A list is one job: every label scans, each on one page.
  WriteFile(dir->File("items.txt"), [] {
    std::string lines;
    for (const std::string& text : Labels(30)) lines += text + "\n";
    return lines;
  }());
  const int listJob = JobsSoFar() + 1;
  const RunOutcome list = PrintWithLumvar(Queue(), {"--batch", dir->File("items.txt")});
  EXPECT_EQ(list.status, 0) << list.errors;
  EXPECT_EQ(list.errors.rfind(SentAsLumvar(Queue()), 0), 0u) << list.errors;
  std::vector<std::string> read;
  for (const std::vector<std::string>& page : ReadPages(Delivered(listJob, Queue()), *dir))
    read.insert(read.end(), page.begin(), page.end());
  std::sort(read.begin(), read.end());
  std::vector<std::string> expected = Labels(30);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(read, expected);
}

// LUMVAR_PRINTER=cups:QUEUE chooses by the queue: lumvar's type where the
// queue takes no raw stream (above), raw bytes on a raw queue;
// LUMVAR_CUPS_FORMAT forces either. Standard error says which.
TEST_F(CupsFilterQueueTest, LumvarChoosesTheFormatByTheQueue) {
  // The raw queue gets the bytes as they are.
  const std::string bytes = testing::ExpectedStream("HELLO", true);
  RunOutcome outcome = PrintWithLumvar(kQueue, {"HELLO", "/HP"});
  EXPECT_EQ(outcome.errors, std::string("lumvar: CUPS queue ") + kQueue + ": the job is sent raw (a raw queue)\n");
  EXPECT_TRUE(testing::WaitUntil([&bytes] { return ReadFile(Output()).size() >= bytes.size(); }));
  EXPECT_EQ(ReadFile(Output()), bytes);

  // Forced raw, the queue that takes no raw stream gets the bytes as well.
  const int forced = JobsSoFar() + 1;
  outcome = PrintWithLumvar(Driver(), {"HELLO", "/HP"}, {{"LUMVAR_CUPS_FORMAT", "raw"}});
  EXPECT_EQ(outcome.errors, "lumvar: CUPS queue " + Driver() + ": the job is sent raw (LUMVAR_CUPS_FORMAT=raw)\n");
  EXPECT_EQ(ReadFile(Delivered(forced)), bytes);
  outcome = PrintWithLumvar(kQueue, {"HELLO", "/HP"}, {{"LUMVAR_CUPS_FORMAT", "lumvar"}});
  EXPECT_EQ(outcome.errors, std::string("lumvar: CUPS queue ") + kQueue +
                                ": the job is sent as application/vnd.lumvar, for CUPS's lumvartopdf filter "
                                "(LUMVAR_CUPS_FORMAT=lumvar)\n");
}

}  // namespace
}  // namespace lumvar
