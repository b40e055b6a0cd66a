// The real lumvar.exe, started with CreateProcessA so that it gets exactly
// the command line a user typed: a Linux shell cannot pass one through Wine,
// which rebuilds it from argv. Standard output is a pipe.
// Winsock's headers come before windows.h, which would bring the old ones.
#include <winsock2.h>
#include <ws2tcpip.h>
// (after them)
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "app/command_line.h"
#include "app/console_texts.h"
#include "app/label_list.h"
#include "barcode/bar_string.h"
#include "platform/command_tail.h"
#include "platform/deadline-win32.h"
#include "platform/device_port.h"
#include "platform/keyboard.h"
#include "platform/network_printer.h"
#include "platform/printer_port.h"
#include "platform/wide_text-win32.h"
#include "printer/print_out.h"
#include "printer/sheet_breaks.h"
#include "tests/memory_printer.h"
#include "tests/test_common.h"

namespace lumvar {
namespace {

using testing::ReadFile;
using testing::Report;

// The binary as Windows names it: Wine shows the Linux tree as drive Z:.
std::string ExePath() {
  std::string path = std::string("Z:") + LUMVAR_BINARY;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// A lumvar.exe that has not ended by then is ended, and its test fails:
// far above what any run takes, also on a busy machine.
constexpr DWORD kHangMilliseconds = 60000;
constexpr DWORD kPollMilliseconds = 10;

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ExeOutcome {
  DWORD status = 999;  // not started
  bool hung = false;
  std::string output;
  std::string errors;  // standard error
};

// What one of the run's standard handles says, read as it comes.
struct OutputReader {
  std::thread thread;
  std::mutex mutex;
  std::string text;

  std::string Text() {
    const std::lock_guard<std::mutex> lock(mutex);
    return text;
  }
};

// A run under way; its standard output and error are read as they come.
struct RunningExe {
  HANDLE process = nullptr;
  OutputReader output;
  OutputReader errors;

  std::string Output() { return output.Text(); }
};

// A string in the test's ANSI code page, as CreateProcessA would take it.
std::wstring WideOfAnsi(const std::string& text) {
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

using WideEnvironment = std::vector<std::pair<std::wstring, std::wstring>>;

void SetEnvironment(const WideEnvironment& env, bool set) {
  for (const auto& [name, value] : env) SetEnvironmentVariableW(name.c_str(), set ? value.c_str() : nullptr);
}

// An inheritable pipe whose read end is read into reader.
HANDLE StartReading(OutputReader& reader) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return nullptr;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  reader.thread = std::thread([&reader, readEnd] {
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      const std::lock_guard<std::mutex> lock(reader.mutex);
      reader.text.append(buffer, n);
    }
    CloseHandle(readEnd);
  });
  return writeEnd;
}

// A run inherits every inheritable handle there is as it starts, sockets
// too: a printer's connection that a run held would never close. Starting a
// run and making a handle that no run may have take turns.
std::mutex& InheritanceGuard() {
  static std::mutex guard;
  return guard;
}

// Starts lumvar.exe with tail after its name, exactly, in UTF-16 as a
// Windows shell passes it.
std::unique_ptr<RunningExe> StartExe(const std::wstring& tail, const WideEnvironment& env) {
  auto exe = std::make_unique<RunningExe>();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  const HANDLE output = StartReading(exe->output);
  const HANDLE errors = StartReading(exe->errors);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + WideOfAnsi(ExePath()) + L"\"" + tail;
  BOOL started = FALSE;
  {
    const std::lock_guard<std::mutex> lock(InheritanceGuard());
    SetEnvironment(env, true);
    started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironment(env, false);
  }
  CloseHandle(output);
  CloseHandle(errors);
  CloseHandle(nul);
  if (started) {
    CloseHandle(process.hThread);
    exe->process = process.hProcess;
  }
  return exe;
}

// The same in the test's ANSI code page.
std::unique_ptr<RunningExe> StartExe(const std::string& tail, const Environment& env = {}) {
  WideEnvironment wide;
  for (const auto& [name, value] : env) wide.emplace_back(WideOfAnsi(name), WideOfAnsi(value));
  return StartExe(WideOfAnsi(tail), wide);
}

void JoinReaders(RunningExe& exe) {
  for (OutputReader* reader : {&exe.output, &exe.errors})
    if (reader->thread.joinable()) reader->thread.join();
}

ExeOutcome FinishExe(RunningExe& exe) {
  ExeOutcome outcome;
  if (!exe.process) {
    JoinReaders(exe);
    return outcome;
  }
  if (WaitForSingleObject(exe.process, kHangMilliseconds) != WAIT_OBJECT_0) {
    outcome.hung = true;
    TerminateProcess(exe.process, 1);
    WaitForSingleObject(exe.process, kHangMilliseconds);
  }
  GetExitCodeProcess(exe.process, &outcome.status);
  CloseHandle(exe.process);
  exe.process = nullptr;
  JoinReaders(exe);
  outcome.output = exe.output.Text();
  outcome.errors = exe.errors.Text();
  return outcome;
}

ExeOutcome RunExe(const std::string& tail, const Environment& env = {}) { return FinishExe(*StartExe(tail, env)); }
ExeOutcome RunExe(const std::wstring& tail, const WideEnvironment& env) { return FinishExe(*StartExe(tail, env)); }

// Waits until the run has written at least size bytes, or has ended.
void WaitForOutput(RunningExe& exe, std::size_t size) {
  for (DWORD waited = 0; waited < kHangMilliseconds; waited += kPollMilliseconds) {
    if (exe.Output().size() >= size || WaitForSingleObject(exe.process, kPollMilliseconds) == WAIT_OBJECT_0) return;
  }
}

std::string TempFile(const std::string& name) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  std::string path = std::string(folder) + "lumvar-test-" + std::to_string(GetCurrentProcessId()) + "-" + name;
  DeleteFileA(path.c_str());
  return path;
}

// What the print-out sends for this raw tail, read as the program reads it.
std::string ExpectedFor(const std::string& tail) {
  const CommandLineResult read = ReadCommandLine(FetchCommandTail(tail));
  JobSettings settings = **read;
  if (settings.positionCount == 0) settings.positionCount = 1;
  return testing::PrintToMemory(SelectPrinterProfile(settings.hp), settings.text, settings.positionCount);
}

TEST(Win32CommandTailTest, ProgramNameByTheWindowsRules) {
  // clang-format off
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"lumvar \"A\"", " \"A\""}, {"\"C:\\x y\\lumvar.exe\"  \"A\" /HP", "  \"A\" /HP"},
      {"lumvar.exe\t\"A\"", "\t\"A\""}, {"lumvar", ""}, {"\"lumvar", ""}, {"", ""},
  };
  // clang-format on
  for (const auto& [line, tail] : cases) EXPECT_EQ(AfterProgramName(line), tail) << line;
}

// The raw tail's words, split at blanks and tabs outside double quotes,
// their quotes kept; what follows the leading ones is the tail as typed.
TEST(Win32CommandTailTest, RawWordsAndWhatFollowsThem) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(RawWords(""), Words{});
  EXPECT_EQ(RawWords(" --tall  \"A B\" /HP"), (Words{"--tall", "\"A B\"", "/HP"}));
  EXPECT_EQ(RawWords("\t--batch \"C:\\my list.txt\"\t/5"), (Words{"--batch", "\"C:\\my list.txt\"", "/5"}));
  EXPECT_EQ(RawWords(" a\"b c\"d e"), (Words{"a\"b c\"d", "e"}));
  EXPECT_EQ(AfterRawWords(" --tall --check \"HELLO\" /HP", 2), " \"HELLO\" /HP");
  EXPECT_EQ(AfterRawWords(" --tall", 1), "");
  EXPECT_EQ(AfterRawWords(" \"A\" /HP", 0), " \"A\" /HP");
}

// As on MS-DOS: a modifier or lock key alone is no key press, whatever else
// the event carries; any other key going down is one.
TEST(Win32KeyboardTest, ModifiersAloneAreNoKeyPress) {
  struct Case {
    WORD key;
    bool down;
    bool press;
  };
  // clang-format off
  const Case cases[] = {
      {VK_SHIFT, true, false}, {VK_CONTROL, true, false}, {VK_MENU, true, false}, {VK_CAPITAL, true, false},
      {VK_LSHIFT, true, false}, {VK_RSHIFT, true, false}, {VK_LCONTROL, true, false}, {VK_RCONTROL, true, false},
      {VK_LMENU, true, false}, {VK_RMENU, true, false}, {VK_LWIN, true, false}, {VK_RWIN, true, false},
      {VK_NUMLOCK, true, false}, {VK_SCROLL, true, false},
      {'X', true, true}, {'C', true, true}, {VK_RETURN, true, true}, {VK_ESCAPE, true, true}, {VK_SPACE, true, true},
      {VK_F1, true, true}, {VK_NUMPAD5, true, true}, {VK_PAUSE, true, true},
      {'X', false, false}, {VK_SHIFT, false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    KEY_EVENT_RECORD key{};
    key.bKeyDown = c.down;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = c.key;
    key.dwControlKeyState = SHIFT_PRESSED | LEFT_CTRL_PRESSED;  // held with others, as Ctrl-C is
    EXPECT_EQ(IsKeyPress(key), c.press) << "virtual key " << c.key << (c.down ? " down" : " up");
  }
}

// A disk or a volume is never a printer, however it is spelled.
TEST(Win32PrinterPortTest, DisksAreNoPrinters) {
  const std::pair<const char*, bool> cases[] = {
      {"\\\\.\\PhysicalDrive0", true},
      {"\\\\.\\physicaldrive12", true},
      {"//./PhysicalDrive1", true},
      {"\\\\.\\C:", true},
      {"\\\\?\\d:", true},
      {"\\\\?\\Volume{1234-5678}", true},
      {"\\\\.\\Harddisk0Partition1", true},
      {"\\\\?\\GLOBALROOT\\Device\\Harddisk0", true},
      {"LPT1", false},
      {"\\\\.\\LPT1", false},
      {"\\\\.\\COM3", false},
      {"\\\\server\\Labels", false},
      {"C:\\labels\\out.prn", false},
      {"\\\\.\\pipe\\printer", false},
      {"C:", false},
      {"\\\\.\\C:\\labels.prn", false},
  };
  for (const auto& [path, disk] : cases) EXPECT_EQ(NamesADisk(path), disk) << path;
}

TEST(Win32PrinterPortTest, SystemErrorsSortIntoPrinterErrors) {
  // clang-format off
  const std::pair<DWORD, int> cases[] = {
      {ERROR_FILE_NOT_FOUND, kDeviceUnavailable}, {ERROR_PATH_NOT_FOUND, kDeviceUnavailable},
      {ERROR_INVALID_PRINTER_NAME, kDeviceUnavailable}, {ERROR_BAD_NETPATH, kDeviceUnavailable},
      {ERROR_ACCESS_DENIED, kPermissionDenied}, {ERROR_SHARING_VIOLATION, kPermissionDenied},
      {ERROR_WRITE_PROTECT, kPermissionDenied}, {ERROR_DISK_FULL, kOutOfPaper}, {ERROR_OUT_OF_PAPER, kOutOfPaper},
      {ERROR_SEM_TIMEOUT, kDeviceTimeout}, {ERROR_NOT_READY, kDeviceTimeout}, {ERROR_WRITE_FAULT, kDeviceFault},
      {ERROR_GEN_FAILURE, kDeviceIoError}, {ERROR_IO_DEVICE, kDeviceIoError},
  };
  // clang-format on
  for (const auto& [code, error] : cases) EXPECT_EQ(ErrorFromSystemError(code), error) << code;
  EXPECT_STREQ(DefaultPrinterName(), "LPT1");
}

// Work that does not end in time is left to itself; what it brings later is
// discarded, never handed to the one that has stopped waiting.
TEST(Win32DeadlineTest, WorkThatOutlastsItsWaitIsLeftToFinish) {
  const Clock::time_point generous = DeadlineAfter(kHangMilliseconds / 1000.0);
  std::atomic<int> discarded = 0;
  EXPECT_EQ(RunWithin<int>([] { return 7; }, [&](int&) { ++discarded; }, generous), 7);

  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE lateResult = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const std::optional<int> late = RunWithin<int>(
      [release] {
        WaitForSingleObject(release, kHangMilliseconds);
        return 8;
      },
      [lateResult](int& result) {
        if (result == 8) SetEvent(lateResult);
      },
      DeadlineAfter(0.05));
  EXPECT_FALSE(late.has_value());
  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(lateResult, kHangMilliseconds), WAIT_OBJECT_0) << "the late result was not discarded";
  EXPECT_EQ(discarded, 0);
  CloseHandle(release);
  CloseHandle(lateResult);
}

// The raw command tail, read as MS-DOS read it: the console and the printer
// get exactly the bytes they would have got.
TEST(Win32EndToEndTest, RawCommandTailsAreReadAsTyped) {
  const std::string longText(3000, 'X');
  const std::string tails[] = {
      " \"A\"",           "   \"AB\"", " \"A  B\" /2",
      "\t\"TAB\"",        " \"AB\"CD", " /HP \"A\"",
      " /3/HP \"HELLO\"", " a\"bc\"d", " \"" + longText + "\" /HP",
      " \"1/2\"",         " /\"AB\"",
  };
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail.substr(0, 40));
    const std::string printer = TempFile("printer.prn");
    const ExeOutcome outcome = RunExe(tail, {{"LUMVAR_PRINTER", printer}});
    EXPECT_EQ(outcome.status, 0u);
    EXPECT_EQ(outcome.output, BannerText()) << "raw code page 437 bytes with CR LF";
    EXPECT_EQ(ReadFile(printer), ExpectedFor(tail));
    DeleteFileA(printer.c_str());
  }
  const std::string printer = TempFile("printer.prn");
  RunExe(" \"A\"", {{"LUMVAR_PRINTER", printer}});
  EXPECT_EQ(ReadFile(printer).size(), 62u);
  EXPECT_EQ(ReadFile(printer).substr(0, 10), testing::Bytes({13, 10, 18, 13, 10, 27, 15, 32, 27, 48}));
}

// Help and version only for the bare word, blanks around it allowed: the
// text between quotes is always a text to print, whatever it says.
TEST(Win32EndToEndTest, InfoWordsCountOnlyBareAndAlone) {
  const std::string help = BannerText() + UsageText() + HelpText("LPT1");
  const std::pair<std::string, std::string> answers[] = {
      {" --help", help},
      {" -h", help},
      {"   --help \t ", help},
      {"\t-h", help},
      {" --version", VersionText()},
      {" -V", VersionText()},
      {"  -V  ", VersionText()},
      {" --help /HP", BannerText() + UsageText()},
      {" -v", BannerText() + UsageText()},
  };
  for (const auto& [tail, output] : answers) {
    SCOPED_TRACE(tail);
    const std::string printer = TempFile("info.prn");
    const ExeOutcome outcome = RunExe(tail, {{"LUMVAR_PRINTER", printer}});
    EXPECT_EQ(outcome.status, 0u);
    EXPECT_EQ(outcome.output, output);
    EXPECT_EQ(GetFileAttributesA(printer.c_str()), INVALID_FILE_ATTRIBUTES) << "the printer was touched";
  }
  for (const std::string tail : {" \"-V\"", " \"-h\"", " \"--help\"", " \"--version\"", " \"-V\" /HP"}) {
    SCOPED_TRACE(tail);
    const std::string printer = TempFile("text.prn");
    const ExeOutcome outcome = RunExe(tail, {{"LUMVAR_PRINTER", printer}});
    EXPECT_EQ(outcome.output, BannerText());
    EXPECT_EQ(ReadFile(printer), ExpectedFor(tail));
    DeleteFileA(printer.c_str());
  }
}

// A list from a file, with the Windows line ends: the single runs' bytes one
// after the other. In quotes, --batch is a text like any other.
TEST(Win32EndToEndTest, ListOfLabels) {
  const std::string list = TempFile("list.txt");
  {
    std::ofstream out(list, std::ios::binary);
    out << "HELLO\r\n\r\nbin 07\r\nA1";
  }
  const std::string printer = TempFile("list.prn");
  const ExeOutcome outcome = RunExe(" --batch \"" + list + "\" /HP", {{"LUMVAR_PRINTER", printer}});
  EXPECT_EQ(outcome.status, 0u);
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_TRUE(ReadFile(printer) == std::string(kPclReset) + ExpectedFor("\"HELLO\" /HP") +
                                       ExpectedFor("\"BIN 07\" /HP") + ExpectedFor("\"A1\" /HP"));
  DeleteFileA(printer.c_str());
  const ExeOutcome quoted = RunExe(" \"--batch\" /HP", {{"LUMVAR_PRINTER", printer}});
  EXPECT_EQ(quoted.status, 0u);
  EXPECT_EQ(ReadFile(printer), ExpectedFor(" \"--batch\" /HP"));
  DeleteFileA(printer.c_str());
  DeleteFileA(list.c_str());
}

// lumvar's own words lead the raw tail; the rest is read as typed. In
// quotes they are text.
TEST(Win32EndToEndTest, LeadingWordsOfTheRawTail) {
  struct Case {
    std::string tail;
    std::string rest;  // the original's command line
    bool tall, check;
  };
  const Case cases[] = {
      {" --tall \"HELLO\" /HP", " \"HELLO\" /HP", true, false},
      {" --check --tall \"A B\" /5", " \"A B\" /5", true, true},
      {" \"--tall\" /HP", " \"--tall\" /HP", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const std::string printer = TempFile("lead.prn");
    const ExeOutcome outcome = RunExe(c.tail, {{"LUMVAR_PRINTER", printer}});
    EXPECT_EQ(outcome.status, 0u);
    EXPECT_EQ(outcome.output, BannerText());
    JobSettings settings = **ReadCommandLine(FetchCommandTail(c.rest));
    if (settings.positionCount == 0) settings.positionCount = 1;
    const BarCode code = c.check ? BuildCheckedBarString(settings.text) : BuildBarString(settings.text);
    EXPECT_EQ(ReadFile(printer), *PrintedBytes(SelectPrinterProfile(settings.hp), code.barString, code.codeText,
                                               settings.positionCount, c.tall));
    DeleteFileA(printer.c_str());
  }
  const std::string list = TempFile("tall list.txt");
  {
    std::ofstream out(list, std::ios::binary);
    out << "HELLO\r\n";
  }
  const std::string printer = TempFile("tall.prn");
  const ExeOutcome outcome = RunExe(" --tall --batch \"" + list + "\" --check /HP", {{"LUMVAR_PRINTER", printer}});
  EXPECT_EQ(outcome.status, 0u);
  const BarCode hello = BuildCheckedBarString("HELLO");
  EXPECT_EQ(ReadFile(printer),
            std::string(kPclReset) + *PrintedBytes(kHpLaserJetProfile, hello.barString, hello.codeText, 1, true));
  DeleteFileA(printer.c_str());
  DeleteFileA(list.c_str());
}

// A list that is the printer's own file is refused, also under another
// name (a hard link): the file id tells, not the path. Nothing is written.
TEST(Win32EndToEndTest, ListThatIsThePrinterFileIsRefused) {
  const std::string list = TempFile("own-list.txt");
  const std::string content = "A1\r\nB2\r\n";
  {
    std::ofstream out(list, std::ios::binary);
    out << content;
  }
  const std::string link = TempFile("own-list.prn");
  ASSERT_TRUE(CreateHardLinkA(link.c_str(), list.c_str(), nullptr));
  for (const std::string& printer : {list, link}) {
    SCOPED_TRACE(printer);
    const ExeOutcome outcome = RunExe(" --batch \"" + list + "\"", {{"LUMVAR_PRINTER", printer}});
    EXPECT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.status, 2u);
    EXPECT_EQ(outcome.output, BannerText());
    EXPECT_EQ(ReadFile(list), content);
  }
  // Another file of the same content is a printer like any other.
  const std::string other = TempFile("other.prn");
  EXPECT_EQ(RunExe(" --batch \"" + list + "\"", {{"LUMVAR_PRINTER", other}}).status, 0u);
  EXPECT_TRUE(ReadFile(other) == ExpectedFor("\"A1\"") + ExpectedFor("\"B2\""));
  for (const std::string& path : {list, link, other}) DeleteFileA(path.c_str());
}

// The same spellings as on Linux ask for a list: --batch, exactly and
// first. A usage text after another spelling ends with status 2, since
// nothing was printed.
TEST(Win32EndToEndTest, OnlyBatchAsTheFirstWordIsAList) {
  const std::string list = TempFile("spelled.txt");
  std::ofstream(list, std::ios::binary) << "A\r\n";
  const std::string printer = TempFile("spelled.prn");
  const struct {
    std::string tail;
    DWORD status;
    bool usage;
  } cases[] = {
      {" --batch \"" + list + "\"", 0, false},
      {" --BATCH \"" + list + "\"", 0, false},  // the file's name in quotes is a text: a label
      {" --BATCH " + list, 2, true},
      {" --Batch " + list, 2, true},
      {" /HP --batch " + list, 2, true},
      {" --BATCH", 2, true},
      {" /HP", 0, true},  // no list-like word: the original's usage text and status
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    DeleteFileA(printer.c_str());
    const ExeOutcome outcome = RunExe(c.tail, {{"LUMVAR_PRINTER", printer}});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.output == BannerText() + UsageText(), c.usage) << outcome.output;
    EXPECT_EQ(GetFileAttributesA(printer.c_str()) == INVALID_FILE_ATTRIBUTES, c.usage);
  }
  DeleteFileA(printer.c_str());
  DeleteFileA(list.c_str());
}

TEST(Win32EndToEndTest, UsageAndErrorsEndWithStatusZero) {
  ExeOutcome outcome = RunExe("");
  EXPECT_EQ(outcome.status, 0u);
  EXPECT_EQ(outcome.output, BannerText() + UsageText());
  outcome = RunExe(" \"A\" /%");
  EXPECT_EQ(outcome.output, BannerText() + Report("Type mismatch", "0012:0001"));
  const std::string missing = TempFile("no-such-folder") + "\\printer.prn";
  outcome = RunExe(" \"A\"", {{"LUMVAR_PRINTER", missing}});
  EXPECT_EQ(outcome.status, 0u);
  EXPECT_EQ(outcome.output, BannerText() + Report("Device unavailable", "0032:0002"));
  // A folder is no printer, as on Linux.
  const std::string folder = TempFile("folder");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  outcome = RunExe(" \"A\"", {{"LUMVAR_PRINTER", folder}});
  EXPECT_EQ(outcome.output, BannerText() + Report("Device unavailable", "0032:0002"));
  RemoveDirectoryA(folder.c_str());
}

// LPT1 is the default printer; the test runner maps it to a file through
// $WINEPREFIX/dosdevices/lpt1 and names the file in LUMVAR_TEST_LPT1.
TEST(Win32EndToEndTest, DefaultPrinterIsLpt1) {
  const char* lpt1 = std::getenv("LUMVAR_TEST_LPT1");
  if (!lpt1) LUMVAR_SKIP("LUMVAR_TEST_LPT1 is not set (tests/win32/run-under-wine.sh sets it)");
  const std::string before = ReadFile(lpt1);
  const ExeOutcome outcome = RunExe(" \"LPT\" /HP");
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_EQ(ReadFile(lpt1), before + ExpectedFor(" \"LPT\" /HP"));
}

// The file held the way a job holds it: written to, and shared for reading
// only.
HANDLE HoldAsAJobDoes(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

void Append(HANDLE file, const std::string& bytes) {
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Whether stream is the jobs one after the other, each whole, in any order.
bool IsMadeOfWholeJobs(std::string_view stream, std::vector<std::string> jobs) {
  while (!stream.empty()) {
    const auto job =
        std::find_if(jobs.begin(), jobs.end(), [&](const std::string& j) { return stream.starts_with(j); });
    if (job == jobs.end()) return false;
    stream.remove_prefix(job->size());
    jobs.erase(job);
  }
  return jobs.empty();
}

// Eight jobs at once into one file, which another program holds when they
// start: each waits its turn, and the file keeps every byte, each job whole,
// after what was there before.
TEST(Win32EndToEndTest, ParallelJobsIntoOneFileStayWhole) {
  const std::string path = TempFile("shared.prn");
  const HANDLE holder = HoldAsAJobDoes(path);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  Append(holder, "EARLIER\r\n");
  std::vector<std::string> tails, jobs;
  std::vector<std::unique_ptr<RunningExe>> runs;
  for (int i = 0; i < 8; ++i) {
    tails.push_back(" \"" + std::to_string(i) + std::string(400, 'A' + i) + "\"" + (i % 2 ? " /HP" : ""));
    jobs.push_back(ExpectedFor(tails.back()));
    runs.push_back(StartExe(tails.back(), {{"LUMVAR_PRINTER", path}}));
  }
  for (auto& run : runs) WaitForOutput(*run, BannerText().size());
  Append(holder, "HELD\r\n");  // written while the jobs wait
  CloseHandle(holder);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const ExeOutcome outcome = FinishExe(*runs[i]);
    EXPECT_EQ(outcome.output, BannerText()) << tails[i].substr(0, 8);
  }
  const std::string file = ReadFile(path);
  ASSERT_TRUE(file.starts_with("EARLIER\r\nHELD\r\n"));
  EXPECT_TRUE(IsMadeOfWholeJobs(std::string_view(file).substr(15), jobs)) << file.size() << " bytes";
  DeleteFileA(path.c_str());
}

// A printer that another job keeps: the run waits for it up to the time-out,
// then gives up at the open and sends nothing.
TEST(Win32EndToEndTest, PrinterHeldTooLongTimesOut) {
  const std::string path = TempFile("held.prn");
  const HANDLE holder = HoldAsAJobDoes(path);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const std::string pipe = "\\\\.\\pipe\\lumvar-test-busy-" + std::to_string(GetCurrentProcessId());
  const HANDLE server =
      CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const HANDLE otherClient = CreateFileA(pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(otherClient, INVALID_HANDLE_VALUE);
  for (const std::string& printer : {path, pipe}) {
    SCOPED_TRACE(printer);
    const ExeOutcome outcome = RunExe(" \"A\"", {{"LUMVAR_PRINTER", printer}, {"LUMVAR_PRINTER_TIMEOUT", "0.5"}});
    EXPECT_EQ(outcome.output, BannerText() + Report("Device timeout", "0032:0002"));
  }
  DWORD waiting = 0;
  EXPECT_TRUE(PeekNamedPipe(server, nullptr, 0, nullptr, &waiting, nullptr));
  EXPECT_EQ(waiting, 0u);
  CloseHandle(otherClient);
  CloseHandle(server);
  CloseHandle(holder);
  EXPECT_EQ(ReadFile(path), "");
  DeleteFileA(path.c_str());
}

// A named pipe whose server never reads: the write that does not end is
// given up at the time-out.
TEST(Win32EndToEndTest, WriteThatNeverEndsTimesOut) {
  const std::string pipe = "\\\\.\\pipe\\lumvar-test-stuck-" + std::to_string(GetCurrentProcessId());
  const HANDLE server =
      CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1, 1, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const ExeOutcome outcome = RunExe(" \"A\"", {{"LUMVAR_PRINTER", pipe}, {"LUMVAR_PRINTER_TIMEOUT", "1"}});
  EXPECT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.output, BannerText() + Report("Device timeout", "0032:0003"));
  char arrived[64];
  DWORD n = 0;
  ::ReadFile(server, arrived, sizeof arrived, &n, nullptr);
  EXPECT_TRUE(ExpectedFor(" \"A\"").starts_with(std::string(arrived, n)));
  CloseHandle(server);
}

struct Listener {
  SOCKET socket = INVALID_SOCKET;
  int port = 0;
};

// A printer on loopback. With a receive buffer as small as the system
// allows, the printer's pace of reading is what the sender sees.
Listener ListenOnLoopback(bool smallReceiveBuffer = false) {
  WSADATA data{};
  WSAStartup(MAKEWORD(2, 2), &data);
  Listener listener;
  listener.socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const int smallest = 1;
  if (smallReceiveBuffer)
    setsockopt(listener.socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&smallest), sizeof smallest);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  if (bind(listener.socket, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener.socket, 4) != 0 ||
      getsockname(listener.socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return {};
  listener.port = ntohs(address.sin_port);
  SetHandleInformation(reinterpret_cast<HANDLE>(listener.socket), HANDLE_FLAG_INHERIT, 0);
  return listener;
}

// The next connection, which no run started meanwhile inherits; none once
// the listener is closed.
SOCKET AcceptPrivately(SOCKET listener) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(listener, &ready);
  if (select(0, &ready, nullptr, nullptr, nullptr) != 1) return INVALID_SOCKET;
  const std::lock_guard<std::mutex> lock(InheritanceGuard());
  const SOCKET connection = accept(listener, nullptr, nullptr);
  if (connection != INVALID_SOCKET) SetHandleInformation(reinterpret_cast<HANDLE>(connection), HANDLE_FLAG_INHERIT, 0);
  return connection;
}

TEST(Win32EndToEndTest, NetworkPrinterOnLoopback) {
  Listener listener = ListenOnLoopback();
  ASSERT_NE(listener.socket, INVALID_SOCKET);
  std::string received;
  std::thread printer([&] {
    const SOCKET connection = accept(listener.socket, nullptr, nullptr);
    char buffer[4096];
    for (int n; (n = recv(connection, buffer, sizeof buffer, 0)) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
    closesocket(connection);
  });
  const std::string name = "socket://127.0.0.1:" + std::to_string(listener.port);
  const ExeOutcome outcome = RunExe(" \"A\" /HP", {{"LUMVAR_PRINTER", name}});
  printer.join();
  EXPECT_EQ(outcome.status, 0u);
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_EQ(received.size(), 92u);
  EXPECT_EQ(received, ExpectedFor(" \"A\" /HP"));
  // Nothing listens there any more: refused.
  closesocket(listener.socket);
  const ExeOutcome refused = RunExe(" \"A\"", {{"LUMVAR_PRINTER", name}});
  EXPECT_EQ(refused.output, BannerText() + Report("Device unavailable", "0032:0002"));
}

std::string SocketPrinter(const Listener& listener) { return "socket://127.0.0.1:" + std::to_string(listener.port); }

// A slow printer that keeps taking bytes gets the whole job, however long
// it takes in all: the time-out counts from the last progress.
TEST(Win32EndToEndTest, SlowPrinterThatKeepsTakingBytes) {
  Listener listener = ListenOnLoopback(true);
  ASSERT_NE(listener.socket, INVALID_SOCKET);
  std::string received;
  std::thread printer([&] {
    const SOCKET connection = accept(listener.socket, nullptr, nullptr);
    char buffer[1024];
    for (int n; (n = recv(connection, buffer, sizeof buffer, 0)) > 0; Sleep(100))
      received.append(buffer, static_cast<std::size_t>(n));
    closesocket(connection);
  });
  // About 65 KB, taken 1 KB at a time ten times a second at most: the job
  // takes more than twice the time-out.
  const std::string tail = " \"" + std::string(5000, 'S') + "\"";
  const ExeOutcome outcome =
      RunExe(tail, {{"LUMVAR_PRINTER", SocketPrinter(listener)}, {"LUMVAR_PRINTER_TIMEOUT", "5"}});
  printer.join();
  closesocket(listener.socket);
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_EQ(received, ExpectedFor(tail));
}

// A printer that takes the job, then sends status lines and never closes:
// its chatter is read and dropped and does not hold the job beyond the
// time-out; nothing is lost.
TEST(Win32EndToEndTest, ChattyPrinterDoesNotExtendTheEnd) {
  Listener listener = ListenOnLoopback();
  ASSERT_NE(listener.socket, INVALID_SOCKET);
  std::string received;
  bool endOfJob = false;
  std::thread printer([&] {
    const SOCKET connection = accept(listener.socket, nullptr, nullptr);
    u_long nonBlocking = 1;
    ioctlsocket(connection, FIONBIO, &nonBlocking);
    const std::string status = "@PJL USTATUS DEVICE\r\nCODE=10001\r\n";
    // Until lumvar has gone, which breaks the connection.
    for (DWORD waited = 0; waited < kHangMilliseconds; waited += 100, Sleep(100)) {
      char buffer[4096];
      int n = 0;
      while ((n = recv(connection, buffer, sizeof buffer, 0)) > 0) received.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) endOfJob = true;
      if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK) break;
      if (send(connection, status.data(), static_cast<int>(status.size()), 0) < 0 &&
          WSAGetLastError() != WSAEWOULDBLOCK)
        break;
    }
    closesocket(connection);
  });
  const ExeOutcome outcome =
      RunExe(" \"CHAT\" /HP", {{"LUMVAR_PRINTER", SocketPrinter(listener)}, {"LUMVAR_PRINTER_TIMEOUT", "1"}});
  printer.join();
  closesocket(listener.socket);
  EXPECT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.output, BannerText() + Report("Device timeout", "0032:0004"));
  EXPECT_EQ(received, ExpectedFor(" \"CHAT\" /HP"));
  EXPECT_TRUE(endOfJob) << "the job was not ended with a half-close";
}

// A printer that has said something, then stops taking bytes: after the
// time-out lumvar reads the answer before it closes, so the printer sees an
// orderly end of the connection, not a reset, and gets all that was sent.
TEST(Win32EndToEndTest, AnswersAreReadBeforeClosingAfterAnError) {
  Listener listener = ListenOnLoopback(true);
  ASSERT_NE(listener.socket, INVALID_SOCKET);
  SOCKET connection = INVALID_SOCKET;
  std::thread printer([&] {
    connection = accept(listener.socket, nullptr, nullptr);
    const std::string status = "@PJL USTATUS DEVICE\r\nCODE=10001\r\n";
    send(connection, status.data(), static_cast<int>(status.size()), 0);
  });
  // Far more than the buffers on the way hold.
  const std::string tail = " \"" + std::string(6000, 'R') + "\"";
  const ExeOutcome outcome =
      RunExe(tail, {{"LUMVAR_PRINTER", SocketPrinter(listener)}, {"LUMVAR_PRINTER_TIMEOUT", "1"}});
  printer.join();
  EXPECT_EQ(outcome.output, BannerText() + Report("Device timeout", "0032:0003"));
  std::string received;
  char buffer[4096];
  int n = 0;
  while ((n = recv(connection, buffer, sizeof buffer, 0)) > 0) received.append(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(n, 0) << "the connection was reset, Winsock error " << WSAGetLastError();
  EXPECT_FALSE(received.empty());
  EXPECT_TRUE(ExpectedFor(tail).starts_with(received));
  closesocket(connection);
  closesocket(listener.socket);
}

// Wine's spooler passes the job on to the test suite's private cupsd, whose
// raw queue appends it to a file; the runner names both.
TEST(Win32EndToEndTest, SpoolerQueues) {
  const char* queue = std::getenv("LUMVAR_TEST_QUEUE");
  const char* output = std::getenv("LUMVAR_TEST_QUEUE_OUTPUT");
  if (!queue || !output) LUMVAR_SKIP("LUMVAR_TEST_QUEUE is not set (tests/win32/run-under-wine.sh sets it, as root)");
  std::string expected = ReadFile(output);
  for (const std::string& printer : {std::string("printer:") + queue, std::string("printer:")}) {
    SCOPED_TRACE(printer);
    const ExeOutcome outcome = RunExe(" \"SPOOL\" /HP", {{"LUMVAR_PRINTER", printer}});
    EXPECT_EQ(outcome.output, BannerText());
    expected += ExpectedFor(" \"SPOOL\" /HP");
    std::string arrived;
    for (int i = 0; i < 200 && arrived.size() < expected.size(); ++i) {
      Sleep(50);
      arrived = ReadFile(output);
    }
    EXPECT_EQ(arrived, expected);
  }
  const ExeOutcome unknown = RunExe(" \"A\"", {{"LUMVAR_PRINTER", "printer:no_such_printer"}});
  EXPECT_EQ(unknown.output, BannerText() + Report("Device unavailable", "0032:0002"));
}

// The C runtime's rules, which the ANSI argv followed: the wide arguments
// split the same way.
TEST(Win32CommandTailTest, ArgumentsByTheRuntimeRules) {
  const std::pair<std::wstring_view, std::vector<std::wstring>> cases[] = {
      {L"lumvar --batch list.txt /HP", {L"lumvar", L"--batch", L"list.txt", L"/HP"}},
      {L"\"C:\\x y\\lumvar.exe\" --batch \"C:\\Users\\\u0141ukasz\\bins 1.txt\"",
       {L"C:\\x y\\lumvar.exe", L"--batch", L"C:\\Users\\\u0141ukasz\\bins 1.txt"}},
      {L"lumvar a\\\\\\\"b c\\\\\"d e\" f\\g", {L"lumvar", L"a\\\"b", L"c\\d e", L"f\\g"}},
      {L"lumvar \"a\"\"b\" \"\" \t x", {L"lumvar", L"a\"b", L"", L"x"}},
      {L"lumvar \"open", {L"lumvar", L"open"}},
      {L"lumvar", {L"lumvar"}},
  };
  for (const auto& [line, arguments] : cases) EXPECT_EQ(SplitCommandLine(line), arguments) << Utf8Of(line);
}

// The printer's table is code page 437: a character it has prints as its
// byte there, one it lacks as "?", listed once.
TEST(Win32CommandTailTest, TextGoesToCodePage437) {
  struct Case {
    std::wstring_view tail;
    std::string bytes;
    std::vector<std::wstring> unprintable;
  };
  const Case cases[] = {
      {L" \"A-01\" /HP", " \"A-01\" /HP", {}},
      {L" \"\u00E9\"", " \"\x82\"", {}},
      {L"\u00C7\u00FC\u00FF\u00A0\u2588\u258C\u2590", "\x80\x81\x98\xFF\xDB\xDD\xDE", {}},
      {L"\u0141\u00F3d\u017A\u0141",
       "?\xA2"
       "d??",
       {L"\u0141", L"\u017A"}},
      {L"\u201A\u00E9\u00FF\u00DB", "?\x82\x98?", {L"\u201A", L"\u00DB"}},
      {L"x\U0001F600y", "x?y", {L"\U0001F600"}},
      {std::wstring_view(L"a\xD800z", 3), "a?z", {std::wstring(1, L'\xD800')}},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> unprintable;
    EXPECT_EQ(Cp437OfTail(c.tail, unprintable), c.bytes) << Utf8Of(c.tail);
    EXPECT_EQ(unprintable, c.unprintable) << Utf8Of(c.tail);
  }
}

std::wstring WideTempPath(const std::wstring& name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"lumvar-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

std::string ReadWideFile(const std::wstring& path) {
  std::string content;
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return content;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) content.append(buffer, n);
  CloseHandle(file);
  return content;
}

void WriteWideFile(const std::wstring& path, const std::string& content) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &n, nullptr);
  CloseHandle(file);
}

// A text typed as Windows passes it, in UTF-16: "é" prints as code page
// 437's 0x82, a character that the table lacks as "?" with a warning that
// shows it as typed.
TEST(Win32EndToEndTest, TextsPrintInCodePage437) {
  struct Case {
    std::wstring tail;
    std::string printedTail;  // as code page 437 bytes
    std::vector<std::string> warned;
  };
  const Case cases[] = {
      {L" \"\u00E9\"", " \"\x82\"", {}},
      {L" \"\u00C7A\u00FC\" /HP",
       " \"\x80"
       "A\x81\" /HP",
       {}},
      {L" \"\u0141\u00F3d\u017A\"",
       " \"?\xA2"
       "d?\"",
       {"\u0141", "\u017A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8Of(c.tail));
    const std::string printer = TempFile("cp437.prn");
    const ExeOutcome outcome = RunExe(c.tail, {{L"LUMVAR_PRINTER", WideOfAnsi(printer)}});
    EXPECT_EQ(outcome.status, 0u);
    EXPECT_EQ(outcome.output, BannerText());
    EXPECT_EQ(ReadFile(printer), ExpectedFor(c.printedTail));
    for (const std::string& character : c.warned)
      EXPECT_NE(outcome.errors.find("\"" + character + "\" is not in the printer's character set"), std::string::npos)
          << outcome.errors;
    if (c.warned.empty()) {
      EXPECT_EQ(outcome.errors, "");
    }
    DeleteFileA(printer.c_str());
  }
}

// A list and a printer in a folder whose name the ANSI code page cannot
// hold: the very files are read and written, not a best-fit namesake's.
TEST(Win32EndToEndTest, PathsOutsideTheAnsiCodePage) {
  const std::wstring folder = WideTempPath(L"\u0141ukasz \u0416");
  const std::wstring namesake = WideTempPath(L"Lukasz ?");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring list = folder + L"\\bins.txt";
  const std::wstring printer = folder + L"\\out.prn";
  WriteWideFile(list, "A-01\r\nB-02\r\n");
  const ExeOutcome outcome = RunExe(L" --batch \"" + list + L"\"", {{L"LUMVAR_PRINTER", printer}});
  EXPECT_EQ(outcome.status, 0u) << outcome.errors;
  EXPECT_EQ(outcome.output, BannerText());
  EXPECT_TRUE(ReadWideFile(printer) == ExpectedFor(" \"A-01\"") + ExpectedFor(" \"B-02\""))
      << ReadWideFile(printer).size() << " bytes";
  EXPECT_EQ(GetFileAttributesW(namesake.c_str()), INVALID_FILE_ATTRIBUTES);
  // The message names the list as typed.
  EXPECT_NE(outcome.errors.find(Utf8Of(L"\u0141ukasz \u0416\\bins.txt")), std::string::npos) << outcome.errors;
  DeleteFileW(list.c_str());
  DeleteFileW(printer.c_str());
  RemoveDirectoryW(folder.c_str());
}

// A list as Windows' own editors save it, in the ANSI code page, prints as
// the same characters of code page 437: Excel's Western "Müller" and "é"
// as 0x81 and 0x82. A list whose byte-order mark says UTF-8 or UTF-16 is
// that, whatever the code page. A character that code page 437 lacks
// prints as "?", with a warning that shows it as typed.
TEST(Win32EndToEndTest, ListsInTheAnsiCodePageOrByTheirMark) {
  const std::wstring text = L"M\u00fcller\r\n\u00e9\r\n\u20ac-1\r\n";
  BOOL lacking = FALSE;
  const int size =
      WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, &lacking);
  std::string ansi(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), size, nullptr, &lacking);
  if (lacking)
    LUMVAR_SKIP("the ANSI code page " + std::to_string(GetACP()) + " has no \"\u00fc\", \"\u00e9\" or \"\u20ac\"");
  std::string utf16le = "\xff\xfe";
  for (const wchar_t unit : text) utf16le += std::string{static_cast<char>(unit & 0xff), static_cast<char>(unit >> 8)};
  const std::string expected = ExpectedFor(" \"M\x81LLER\"") + ExpectedFor(" \"\x82\"") + ExpectedFor(" \"?-1\"");
  const std::pair<const char*, std::string> lists[] = {
      {"ansi.txt", ansi},
      {"utf8.txt", "\xef\xbb\xbf" + Utf8Of(text)},
      {"utf16le.txt", utf16le},
  };
  for (const auto& [name, bytes] : lists) {
    SCOPED_TRACE(name);
    const std::string list = TempFile(name);
    std::ofstream(list, std::ios::binary) << bytes;
    const std::string printer = TempFile("letters.prn");
    const ExeOutcome outcome = RunExe(" --batch \"" + list + "\"", {{"LUMVAR_PRINTER", printer}});
    EXPECT_EQ(outcome.status, 0u) << outcome.errors;
    EXPECT_TRUE(ReadFile(printer) == expected) << ReadFile(printer).size() << " bytes";
    EXPECT_NE(outcome.errors.find(":1: \"M\u00fcLLER\": \"\u00fc\" draws no bars"), std::string::npos)
        << outcome.errors;
    EXPECT_NE(outcome.errors.find(":3: \"\u20ac-1\": \"\u20ac\" is not in code page 437, the printer's characters; "
                                  "printed as \"?\""),
              std::string::npos)
        << outcome.errors;
    DeleteFileA(printer.c_str());
    DeleteFileA(list.c_str());
  }
}

// A byte that the Western code page has no character for passes unchanged,
// with no warning.
TEST(Win32EndToEndTest, BytesWithoutACharacterPassUnchanged) {
  if (GetACP() != 1252) LUMVAR_SKIP("the ANSI code page is " + std::to_string(GetACP()) + ", not 1252");
  const std::string list = TempFile("undefined.txt");
  std::ofstream(list, std::ios::binary) << "A\x81\x8d\r\n";
  const std::string printer = TempFile("undefined.prn");
  const ExeOutcome outcome = RunExe(" --batch \"" + list + "\"", {{"LUMVAR_PRINTER", printer}});
  EXPECT_EQ(outcome.status, 0u) << outcome.errors;
  EXPECT_TRUE(ReadFile(printer) == ExpectedFor(" \"A\x81\x8d\"")) << ReadFile(printer).size() << " bytes";
  EXPECT_EQ(outcome.errors.find("code page 437"), std::string::npos) << outcome.errors;
  DeleteFileA(printer.c_str());
  DeleteFileA(list.c_str());
}

// The labels L0001 ... of a list, as their printer bytes (Epson: no sheet
// breaks come between them).
std::string ListOfNumberedLabels(const std::string& path, int count, std::vector<std::string>& labelBytes) {
  std::string list;
  for (int i = 1; i <= count; ++i) {
    char text[8];
    std::snprintf(text, sizeof text, "L%04d", i);
    list += std::string(text) + "\r\n";
    labelBytes.push_back(ExpectedFor(std::string(" \"") + text + "\""));
  }
  std::ofstream(path, std::ios::binary) << list;
  return path;
}

std::size_t BytesOfFirst(const std::vector<std::string>& labels, std::size_t count) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) bytes += labels[i].size();
  return bytes;
}

// A pipe server with a buffer that holds the whole list reads 8 labels and
// leaves: the list fails, and names the first label that the reader did not
// take.
TEST(Win32EndToEndTest, PipeReaderThatLeavesEarly) {
  std::vector<std::string> labels;
  const std::string list = ListOfNumberedLabels(TempFile("pipe-list.txt"), 100, labels);
  const std::string pipe = "\\\\.\\pipe\\lumvar-test-leaves-" + std::to_string(GetCurrentProcessId());
  const HANDLE server =
      CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  std::string received;
  std::thread reader([&] {
    ConnectNamedPipe(server, nullptr);
    const std::size_t wanted = BytesOfFirst(labels, 8);
    char buffer[4096];
    while (received.size() < wanted) {
      DWORD n = 0;
      const DWORD ask = static_cast<DWORD>(std::min(sizeof buffer, wanted - received.size()));
      if (!::ReadFile(server, buffer, ask, &n, nullptr) || n == 0) break;
      received.append(buffer, n);
    }
    CloseHandle(server);
  });
  const ExeOutcome outcome =
      RunExe(" --batch \"" + list + "\"", {{"LUMVAR_PRINTER", pipe}, {"LUMVAR_PRINTER_TIMEOUT", "5"}});
  reader.join();
  EXPECT_EQ(outcome.status, static_cast<DWORD>(kPrinterFailed)) << outcome.errors;
  EXPECT_NE(outcome.errors.find("\"L0009\" is the first label not sent"), std::string::npos) << outcome.errors;
  EXPECT_EQ(received, labels[0] + labels[1] + labels[2] + labels[3] + labels[4] + labels[5] + labels[6] + labels[7]);
  DeleteFileA(list.c_str());
}

void ResetConnection(SOCKET connection) {
  const linger reset{1, 0};
  setsockopt(connection, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
  closesocket(connection);
}

// Reads until want bytes are there or the connection ends; the Winsock
// error that ended it, 0 for an orderly end.
int ReceiveUpTo(SOCKET connection, std::size_t want, std::string& received) {
  char buffer[4096];
  while (received.size() < want) {
    const int n = recv(connection, buffer, static_cast<int>(std::min(sizeof buffer, want - received.size())), 0);
    if (n == 0) return 0;
    if (n < 0) return WSAGetLastError();
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return 0;
}

// What a socket printer is known to hold: never lumvar's own buffer, at
// least what the printer read, and with no acknowledgement to tell only
// what Winsock took.
TEST(Win32PrinterPortTest, SocketAccountCountsWhatTheSystemTook) {
  std::vector<std::string> labels;
  ListOfNumberedLabels(TempFile("unused.txt"), 400, labels);
  // The printer resets as it accepts, or after reading 8 labels.
  for (const std::size_t labelsRead : {std::size_t{0}, std::size_t{8}}) {
    SCOPED_TRACE(labelsRead);
    Listener listener = ListenOnLoopback();
    ASSERT_NE(listener.socket, INVALID_SOCKET);
    const std::size_t readBytes = BytesOfFirst(labels, labelsRead);
    const HANDLE firstWritten = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::string received;
    std::thread printer([&] {
      const SOCKET connection = accept(listener.socket, nullptr, nullptr);
      if (labelsRead > 0) WaitForSingleObject(firstWritten, kHangMilliseconds);
      ReceiveUpTo(connection, readBytes, received);
      ResetConnection(connection);
    });
    PrinterPort port;
    ASSERT_EQ(testing::ErrorNumberOf(OpenPrinterPort(port, ParsePrinterAddress(SocketPrinter(listener)), 5)), 0);
    int error = testing::ErrorNumberOf(WritePrinterPort(port, labels[0]));
    EXPECT_EQ(DeliveryOfPrinterPort(port).taken, 0u) << "a label in lumvar's own buffer counted as sent";
    SetEvent(firstWritten);
    std::uint64_t written = error == 0 ? labels[0].size() : 0;
    for (std::size_t i = 1; i < labels.size() && error == 0; ++i) {
      error = testing::ErrorNumberOf(WritePrinterPort(port, labels[i]));
      if (error == 0) written += labels[i].size();
    }
    printer.join();
    const PortDelivery delivery = DeliveryOfPrinterPort(port);
    AbortPrinterPort(port);
    closesocket(listener.socket);
    CloseHandle(firstWritten);
    EXPECT_EQ(error, kDeviceUnavailable) << "the reset was not seen";
    EXPECT_TRUE(delivery.reset);
    EXPECT_EQ(received.size(), readBytes);
    EXPECT_GE(delivery.taken, readBytes);
    EXPECT_LE(delivery.taken, written);
    EXPECT_LE(delivery.delivered, delivery.taken);
    if (!delivery.acknowledged) {
      EXPECT_EQ(delivery.delivered, delivery.taken);
    }
  }
}

// After a failure the connection is reset: what Winsock still held never
// reaches the printer, which sees the reset.
TEST(Win32PrinterPortTest, AbortResetsTheConnection) {
  Listener listener = ListenOnLoopback(true);
  ASSERT_NE(listener.socket, INVALID_SOCKET);
  SOCKET connection = INVALID_SOCKET;
  const HANDLE accepted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread printer([&] {
    connection = accept(listener.socket, nullptr, nullptr);
    SetEvent(accepted);
  });
  PrinterPort port;
  ASSERT_EQ(testing::ErrorNumberOf(OpenPrinterPort(port, ParsePrinterAddress(SocketPrinter(listener)), 0.2)), 0);
  const std::string chunk(4096, 'R');
  int error = 0;
  for (int i = 0; i < 10000 && error == 0; ++i) error = testing::ErrorNumberOf(WritePrinterPort(port, chunk));
  EXPECT_EQ(error, kDeviceTimeout);
  const PortDelivery delivery = DeliveryOfPrinterPort(port);
  AbortPrinterPort(port);
  printer.join();
  ASSERT_EQ(WaitForSingleObject(accepted, kHangMilliseconds), WAIT_OBJECT_0);
  std::string received;
  ReceiveUpTo(connection, ~std::size_t{0}, received);
  // A write that timed out left the system's buffers full: a close would
  // deliver them all.
  EXPECT_LT(received.size(), delivery.taken) << "what the system held was delivered after the failure";
  closesocket(connection);
  closesocket(listener.socket);
  CloseHandle(accepted);
}

sockaddr_in6 Ipv6Address(std::initializer_list<int> bytes, int port) {
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(static_cast<u_short>(port));
  int i = 0;
  for (const int b : bytes) address.sin6_addr.s6_addr[i++] = static_cast<unsigned char>(b);
  return address;
}

// One printer, one lock, however its address is spelled.
TEST(Win32PrinterPortTest, OnePrinterHasOneLockName) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(9100);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const sockaddr_in6 mapped = Ipv6Address({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1}, 9100);
  const sockaddr_in6 loopback6 = Ipv6Address({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 9100);
  const sockaddr_in6 otherPort = Ipv6Address({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1}, 9101);
  const std::string name = PrinterLockName(reinterpret_cast<const sockaddr*>(&v4));
  EXPECT_EQ(name, "lumvar printer 127.0.0.1 9100");
  EXPECT_EQ(PrinterLockName(reinterpret_cast<const sockaddr*>(&mapped)), name);
  EXPECT_EQ(PrinterLockName(reinterpret_cast<const sockaddr*>(&loopback6)),
            "lumvar printer 0000:0000:0000:0000:0000:0000:0000:0001 9100");
  EXPECT_EQ(PrinterLockName(reinterpret_cast<const sockaddr*>(&otherPort)), "lumvar printer 127.0.0.1 9101");
}

// Whether another connection comes while one is open, within a second: a
// second that every run passes once the jobs take turns.
bool AnotherConnectionComes(SOCKET listener) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(listener, &ready);
  timeval wait{1, 0};
  return select(0, &ready, nullptr, nullptr, &wait) == 1;
}

// A printer that takes several connections at once: four lists to it at
// the same time take turns, each whole, never two connections at once. The
// printer gives another job time to connect while it holds the first.
TEST(Win32EndToEndTest, ParallelListsToOneSocketPrinterStayWhole) {
  Listener listener = ListenOnLoopback();
  ASSERT_NE(listener.socket, INVALID_SOCKET);
  std::mutex mutex;
  std::string stream;
  int open = 0, mostOpen = 0;
  std::vector<std::thread> connections;
  std::thread printer([&] {
    for (int i = 0; i < 4; ++i) {
      const SOCKET connection = AcceptPrivately(listener.socket);
      if (connection == INVALID_SOCKET) return;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        mostOpen = std::max(mostOpen, ++open);
      }
      if (i == 0) AnotherConnectionComes(listener.socket);
      connections.emplace_back([&, connection] {
        char buffer[512];
        for (int n; (n = recv(connection, buffer, sizeof buffer, 0)) > 0;) {
          const std::lock_guard<std::mutex> lock(mutex);
          stream.append(buffer, static_cast<std::size_t>(n));
        }
        {
          const std::lock_guard<std::mutex> lock(mutex);
          --open;
        }
        closesocket(connection);
      });
    }
  });
  std::vector<std::string> jobs;
  std::vector<std::string> lists;
  std::vector<std::unique_ptr<RunningExe>> runs;
  for (int job = 0; job < 4; ++job) {
    lists.push_back(TempFile("parallel-" + std::to_string(job) + ".txt"));
    std::string list, bytes;
    for (int i = 0; i < 150; ++i) {
      const std::string text = std::string(1, static_cast<char>('A' + job)) + std::to_string(1000 + i);
      list += text + "\r\n";
      bytes += ExpectedFor(" \"" + text + "\"");
    }
    std::ofstream(lists.back(), std::ios::binary) << list;
    jobs.push_back(bytes);
  }
  for (const std::string& list : lists)
    runs.push_back(StartExe(" --batch \"" + list + "\"",
                            {{"LUMVAR_PRINTER", SocketPrinter(listener)}, {"LUMVAR_PRINTER_TIMEOUT", "20"}}));
  for (auto& run : runs) {
    const ExeOutcome outcome = FinishExe(*run);
    EXPECT_EQ(outcome.status, 0u) << outcome.errors;
  }
  closesocket(listener.socket);  // a run that never connected leaves the printer waiting
  printer.join();
  for (std::thread& connection : connections) connection.join();
  EXPECT_EQ(mostOpen, 1) << "two jobs were connected to the printer at once";
  EXPECT_EQ(stream.size(), jobs[0].size() * 4);
  EXPECT_TRUE(IsMadeOfWholeJobs(stream, jobs)) << stream.size() << " bytes";
  for (const std::string& list : lists) DeleteFileA(list.c_str());
}

// The lock of a socket printer: a job waits for the one that holds it, up
// to the time-out, and sends nothing; a holder that ended without letting
// go holds nothing.
TEST(Win32EndToEndTest, SocketPrinterLockIsWaitedForAndFreedByItsHoldersEnd) {
  Listener listener = ListenOnLoopback();
  ASSERT_NE(listener.socket, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(listener.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::wstring lockName = L"Local\\" + WideOfAnsi(PrinterLockName(reinterpret_cast<const sockaddr*>(&address)));
  const HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A holder that ends without letting go: its mutex is then abandoned.
  std::thread holder([&] {
    const HANDLE lock = CreateMutexW(nullptr, TRUE, lockName.c_str());
    SetEvent(held);
    WaitForSingleObject(release, kHangMilliseconds);
    CloseHandle(lock);
  });
  ASSERT_EQ(WaitForSingleObject(held, kHangMilliseconds), WAIT_OBJECT_0);
  u_long nonBlocking = 1;
  ioctlsocket(listener.socket, FIONBIO, &nonBlocking);
  const ExeOutcome waited =
      RunExe(" \"A\"", {{"LUMVAR_PRINTER", SocketPrinter(listener)}, {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
  EXPECT_EQ(waited.output, BannerText() + Report("Device timeout", "0032:0002"));
  EXPECT_EQ(accept(listener.socket, nullptr, nullptr), INVALID_SOCKET) << "connected while the lock was held";
  SetEvent(release);
  holder.join();
  nonBlocking = 0;
  ioctlsocket(listener.socket, FIONBIO, &nonBlocking);
  std::string received;
  std::thread printer([&] {
    const SOCKET connection = accept(listener.socket, nullptr, nullptr);
    ReceiveUpTo(connection, ~std::size_t{0}, received);
    closesocket(connection);
  });
  const ExeOutcome freed =
      RunExe(" \"A\"", {{"LUMVAR_PRINTER", SocketPrinter(listener)}, {"LUMVAR_PRINTER_TIMEOUT", "5"}});
  printer.join();
  EXPECT_EQ(freed.output, BannerText());
  EXPECT_EQ(received, ExpectedFor(" \"A\""));
  closesocket(listener.socket);
  CloseHandle(held);
  CloseHandle(release);
}

// A spooler job is one document: none of it counts until the spooler has
// taken the document whole.
TEST(Win32PrinterPortTest, SpoolerJobCountsOnlyWhenWhole) {
  const char* queue = std::getenv("LUMVAR_TEST_QUEUE");
  const char* output = std::getenv("LUMVAR_TEST_QUEUE_OUTPUT");
  if (!queue || !output) LUMVAR_SKIP("LUMVAR_TEST_QUEUE is not set (tests/win32/run-under-wine.sh sets it, as root)");
  const std::string before = ReadFile(output);
  PrinterPort port;
  ASSERT_EQ(testing::ErrorNumberOf(OpenPrinterPort(port, ParsePrinterAddress(std::string("printer:") + queue), 5)), 0);
  const std::string bytes = ExpectedFor(" \"SPOOL\"");
  ASSERT_EQ(testing::ErrorNumberOf(WritePrinterPort(port, bytes)), 0);
  const PortDelivery delivery = DeliveryOfPrinterPort(port);
  EXPECT_TRUE(delivery.acknowledged);
  EXPECT_TRUE(delivery.wholeJobOnly);
  EXPECT_EQ(delivery.taken, bytes.size());
  EXPECT_EQ(delivery.delivered, 0u);
  ASSERT_EQ(testing::ErrorNumberOf(FinishPrinterPort(port)), 0);
  // The job has come out of the queue before the next test reads it.
  std::string arrived;
  for (int i = 0; i < 200 && arrived.size() < before.size() + bytes.size(); ++i) {
    Sleep(50);
    arrived = ReadFile(output);
  }
  EXPECT_EQ(arrived, before + bytes);
}

}  // namespace
}  // namespace lumvar
