// The real binary on a pseudo-terminal: the key prompt and the screen's
// character set.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tests/memory_printer.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kPrompt = "Hit any key to return to system";

struct PtySession {
  int master = -1;
  int slave = -1;
  pid_t pid = -1;
  std::string screen;  // all that the program wrote, as the terminal shows it
  termios atStart{};   // the terminal's settings before the program ran

  ~PtySession() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }

  // Starts lumvar as the session leader of the terminal; standard input is
  // the terminal too unless inputFromNull. Keys typed ahead are in the
  // terminal's input, and their echo on the screen, before the program runs.
  bool Start(const std::vector<std::string>& args, const std::string& lang, bool inputFromNull = false,
             const std::string& typedAhead = "") {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || tcgetattr(slave, &atStart) != 0) return false;
    if (!typedAhead.empty() &&
        (write(master, typedAhead.data(), typedAhead.size()) != static_cast<ssize_t>(typedAhead.size()) ||
         !WaitFor(typedAhead)))
      return false;
    pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(inputFromNull ? open("/dev/null", O_RDONLY) : slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      std::vector<std::string> strings = {LUMVAR_BINARY};
      strings.insert(strings.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& s : strings) argv.push_back(s.data());
      argv.push_back(nullptr);
      std::string langSetting = "LANG=" + lang, lcAll = "LC_ALL=" + lang;
      std::string printer = "LUMVAR_PRINTER=/nonexistent-dir/printer";
      char* envp[] = {langSetting.data(), lcAll.data(), printer.data(), nullptr};
      execve(LUMVAR_BINARY, argv.data(), envp);
      _exit(127);
    }
    return pid > 0;
  }

  // Reads the screen until it holds text or the time runs out; by default a
  // bound far above what a busy machine needs.
  bool WaitFor(const std::string& text, double seconds = 60) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (screen.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return false;
      pollfd ready{master, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return false;
      screen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // The exit status, or -1 when the program has not ended in time (or was
  // ended by a signal).
  int WaitForExit(double seconds = 60) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      WaitFor("\x01never", 0.02);
    }
    return -1;
  }

  bool StillRunning() { return waitpid(pid, nullptr, WNOHANG) == 0; }
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The terminal turns each LF into CR LF.
std::string AsWritten(std::string screen) {
  for (std::size_t at; (at = screen.find("\r\r\n")) != std::string::npos;) screen.erase(at, 1);
  return screen;
}

TEST(TerminalEndToEndTest, KeyPromptWaitsForOneKeyAndRestoresTheTerminal) {
  PtySession session;
  ASSERT_TRUE(session.Start({"A", "/%"}, "C.UTF-8", false, "xy"));  // typed ahead: discarded
  const termios before = session.atStart;
  ASSERT_TRUE(session.WaitFor(kPrompt)) << session.screen;
  // The wait for the key has begun once the terminal is raw and the
  // program sleeps: had it taken a key typed ahead, it would end instead.
  termios during{};
  const auto waitingForKey = [&] {
    return tcgetattr(session.slave, &during) == 0 && (during.c_lflag & (ICANON | ECHO | ISIG)) == 0 &&
           testing::IsAsleep(session.pid);
  };
  EXPECT_TRUE(testing::WaitUntil([&] { return waitingForKey() || !session.StillRunning(); }));
  ASSERT_TRUE(session.StillRunning()) << "a key typed ahead ended the wait";
  EXPECT_TRUE(waitingForKey());
  ASSERT_EQ(write(session.master, "\x03", 1), 1);  // Ctrl-C is a key like any other
  EXPECT_EQ(session.WaitForExit(), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(session.slave, &after), 0);
  EXPECT_TRUE(SameSettings(before, after));
  session.WaitFor(std::string(kPrompt) + "\r\r\n", 2);  // the line end after the key
  const std::string report = "\r\nType mismatch in module LUMVAR   at address 0012:0001\r\n";
  EXPECT_NE(AsWritten(session.screen).find(report + "\r\n" + kPrompt + "\r\n"), std::string::npos) << session.screen;
  const std::string afterPrompt = session.screen.substr(session.screen.find(kPrompt));
  EXPECT_EQ(afterPrompt.find("^C"), std::string::npos) << "the key is not echoed";
}

TEST(TerminalEndToEndTest, SignalsDuringTheWaitLeaveTheTerminalAsFound) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    PtySession session;
    ASSERT_TRUE(session.Start({"A", "/%"}, "C.UTF-8"));
    const termios before = session.atStart;
    ASSERT_TRUE(session.WaitFor(kPrompt)) << session.screen;
    // The wait has begun once the terminal no longer echoes.
    termios during = before;
    EXPECT_TRUE(
        testing::WaitUntil([&] { return tcgetattr(session.slave, &during) == 0 && (during.c_lflag & ECHO) == 0; }));
    kill(session.pid, signal);
    EXPECT_EQ(session.WaitForExit(), 0);
    termios after{};
    ASSERT_EQ(tcgetattr(session.slave, &after), 0);
    EXPECT_TRUE(SameSettings(before, after));
  }
}

TEST(TerminalEndToEndTest, NoPromptWhenInputIsNotATerminal) {
  PtySession session;
  ASSERT_TRUE(session.Start({"A", "/%"}, "C.UTF-8", true));
  EXPECT_EQ(session.WaitForExit(), 0);
  session.WaitFor("\x01never", 0.2);
  EXPECT_NE(session.screen.find("Type mismatch"), std::string::npos) << session.screen;
  EXPECT_EQ(session.screen.find(kPrompt), std::string::npos);
}

TEST(TerminalEndToEndTest, UsageNeedsNoKey) {
  PtySession session;
  ASSERT_TRUE(session.Start({}, "C.UTF-8"));
  EXPECT_EQ(session.WaitForExit(), 0);
  session.WaitFor("\x01never", 0.2);
  EXPECT_NE(session.screen.find(" USAGE = LUMVAR"), std::string::npos);
  EXPECT_EQ(session.screen.find(kPrompt), std::string::npos);
}

// Banner line 3 as a PC screen showed it: the bar glyphs as block characters
// on a UTF-8 terminal, the code page 437 bytes themselves on any other.
TEST(TerminalEndToEndTest, BannerBarCodeShowsAsBlocks) {
  const std::string cp437 =
      "\xDD\xDE\xDE\xDD\xDB\xDE\xDE\xDE\xDD\xDB\x20\xDD\xDD\xDB\xDE\xDE\xDD\xDE\xDE\xDE\xDE\xDE\xDD"
      "\xDE\xDE\xDD\xDB\xDE\xDE\xDE\xDD\xDE\xDE\xDD\xDE\xDE\xDE\xDE\xDD\xDD\xDE\xDE\xDD\xDB\xDE";
  std::string utf8;
  for (const char c : cp437) {
    switch (static_cast<unsigned char>(c)) {
      case 0xDB: utf8 += "\u2588"; break;
      case 0xDD: utf8 += "\u258C"; break;
      case 0xDE: utf8 += "\u2590"; break;
      default: utf8 += c;
    }
  }
  const std::pair<std::string, std::string> cases[] = {{"C.UTF-8", utf8}, {"C", cp437}};
  for (const auto& [lang, shown] : cases) {
    SCOPED_TRACE(lang);
    PtySession session;
    ASSERT_TRUE(session.Start({}, lang));
    EXPECT_EQ(session.WaitForExit(), 0);
    session.WaitFor("\x01never", 0.2);
    EXPECT_NE(AsWritten(session.screen).find("\r\n              " + shown + "\r\n"), std::string::npos)
        << session.screen;
  }
}

// A terminal used as the printer: the bytes go out unchanged, and the
// terminal gets its settings back at the end of the job, also after an error.
TEST(TerminalEndToEndTest, TerminalAsPrinterGetsItsSettingsBack) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"A"}, testing::ExpectedStream("A", false)},
      {{"A", "/-3"}, "\r\n\x12\r\n"},
  };
  for (const auto& [args, stream] : cases) {
    SCOPED_TRACE(args.back());
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_NE(before.c_oflag & OPOST, 0u);
    const testing::RunOutcome outcome = testing::RunLumvar(args, {{"LUMVAR_PRINTER", ttyname(slave)}});
    EXPECT_EQ(outcome.status, 0);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(SameSettings(before, after));
    const std::string received = testing::ReadWhatIsThere(master, 200);
    EXPECT_EQ(received, stream) << "a CR LF turned into CR CR LF: output processing was on";
    close(master);
    close(slave);
  }
}

// Ctrl-C, or another ending signal, during a print to a terminal printer
// that has stopped taking bytes: the terminal gets its settings back, and
// the run ends as the signal asks.
TEST(TerminalEndToEndTest, EndingSignalsGiveATerminalPrinterItsSettingsBack) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    std::atomic<pid_t> pid = 0;
    testing::RunOutcome outcome;
    // Far more than the terminal holds, and nobody reads it.
    testing::LumvarRun run = testing::MakeRun({std::string(20000, 'X')},
                                              {{"LUMVAR_PRINTER", ttyname(slave)}, {"LUMVAR_PRINTER_TIMEOUT", "60"}});
    run.started = [&pid](pid_t started) { pid = started; };
    std::thread printing([&] { outcome = testing::RunLumvar(run); });
    // The job has begun once the terminal is raw.
    termios during = before;
    ASSERT_TRUE(testing::WaitUntil([&] { return tcgetattr(slave, &during) == 0 && (during.c_oflag & OPOST) == 0; }))
        << "the job never began";
    kill(pid, signal);
    printing.join();
    EXPECT_EQ(outcome.signal, signal);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(SameSettings(before, after));
    close(master);
    close(slave);
  }
}

// A terminal that refuses the raw settings: the printer is lumvar's own
// controlling terminal, and the run is in a background process group that
// is orphaned (its parent is outside the session), where the system refuses
// every change of the settings with EIO. Nothing may be printed with the
// terminal's output processing on.
TEST(TerminalEndToEndTest, RawSettingsRefusedAreADeviceError) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int output[2], foreground[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(foreground, O_CLOEXEC), 0);
  // All that the child needs, made before the fork.
  std::string binary = LUMVAR_BINARY, text = "A";
  std::string printer = std::string("LUMVAR_PRINTER=") + ttyname(slave), timeout = "LUMVAR_PRINTER_TIMEOUT=0.2";
  std::string lang = "LANG=C";
  char* argv[] = {binary.data(), text.data(), nullptr};
  char* envp[] = {printer.data(), timeout.data(), lang.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(120);
    // A process group of the session that holds the terminal: it lives
    // until lumvar starts, which closes the pipe's writing end.
    const pid_t holder = fork();
    if (holder == 0) {
      close(foreground[1]);
      close(output[1]);
      setpgid(0, 0);
      char ignored;
      while (read(foreground[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    if (holder < 0 || (setpgid(holder, holder) != 0 && errno != EACCES) || tcsetpgrp(slave, holder) != 0) _exit(121);
    (void)signal(SIGTTOU, SIG_DFL);
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0 ||
        dup2(output[1], STDERR_FILENO) < 0)
      _exit(122);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  close(output[1]);
  close(foreground[0]);
  close(foreground[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  close(output[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  EXPECT_TRUE(testing::EndsWith(said, testing::Report("Device I/O error", "0032:0002"))) << said;
  EXPECT_EQ(testing::ReadWhatIsThere(master, 50), "") << "bytes were printed with output processing on";
}

// Ctrl-C during a list to a terminal printer that has stopped taking bytes:
// the label in hand waits no longer than the time-out, standard error names
// it as not sent, the terminal gets its settings back, and the run ends by
// the signal.
TEST(TerminalEndToEndTest, InterruptedListGivesATerminalPrinterItsSettingsBack) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  testing::TempDir dir;
  const std::string list = dir.File("list.txt");
  {
    std::FILE* out = std::fopen(list.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // Each label far more than the terminal holds, and nobody reads it.
    std::fprintf(out, "%s\n%s\n", std::string(2000, 'X').c_str(), std::string(2000, 'Y').c_str());
    std::fclose(out);
  }
  std::atomic<pid_t> pid = 0;
  testing::RunOutcome outcome;
  testing::LumvarRun run =
      testing::MakeRun({"--batch", list}, {{"LUMVAR_PRINTER", ttyname(slave)}, {"LUMVAR_PRINTER_TIMEOUT", "0.2"}});
  run.started = [&pid](pid_t started) { pid = started; };
  std::thread printing([&] { outcome = testing::RunLumvar(run); });
  // The job has begun once the terminal is raw.
  termios during = before;
  ASSERT_TRUE(testing::WaitUntil([&] { return tcgetattr(slave, &during) == 0 && !(during.c_oflag & OPOST); }))
      << "the job never began";
  kill(pid, SIGINT);
  printing.join();
  EXPECT_EQ(outcome.signal, SIGINT);
  EXPECT_NE(outcome.errors.find(":1: \"" + std::string(2000, 'X') + "\" is the first label not sent; 2 labels were"),
            std::string::npos)
      << outcome.errors;
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(SameSettings(before, after));
  close(master);
  close(slave);
}

}  // namespace
}  // namespace lumvar
