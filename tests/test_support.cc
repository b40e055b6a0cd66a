/*
 * Runs the lumvar binary as a child process for the tests and hands back what it wrote and how it
 * ended. A LumvarRun becomes argument and environment arrays before the fork; the child sets its
 * limits, user and handles and then execs, while the parent reads both pipes up to a deadline and
 * reaps the child. Tracing and private mounts use the same path by putting further commands in the
 * run's wrapper, ahead of the binary. The rest supplies surroundings for a run, such as temporary
 * folders, a private cupsd and sockets that never answer.
 */
#include "tests/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace lumvar::testing {
namespace {

// Seconds on the monotonic clock, so setting the system time during a run moves no deadline.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs between fork and exec, so it makes system calls only. A captured handle without a pipe
// (pipeEnd -1, as for standard input) becomes /dev/null. The copy that dup2 makes is not
// close-on-exec, so it outlives the exec although the pipe's own ends do not.
void SetHandle(Handle handle, int fd, int pipeEnd, int givenFd, int nullFlags) {
  switch (handle) {
    case Handle::kClosed: close(fd); return;
    case Handle::kGiven: dup2(givenFd, fd); return;
    case Handle::kCaptured:
      if (pipeEnd >= 0) {
        dup2(pipeEnd, fd);
      } else {
        const int nullFd = open("/dev/null", nullFlags);
        dup2(nullFd, fd);
        close(nullFd);
      }
      return;
  }
}

// The command line and the environment of a run, made before the fork: a
// child of a process with threads may not allocate (another thread may have
// held the allocator's lock at the fork), only make system calls.
struct ExecArguments {
  // These own the characters that argv and envp point into, so they must live unchanged until the
  // exec. Moving the struct keeps the pointers good, copying it would not.
  std::vector<std::string> argStrings, envStrings;
  std::vector<char*> argv, envp;
};

ExecArguments ArgumentsOf(const LumvarRun& run) {
  ExecArguments exec;
  // The child inherits nothing from the test's own environment: it gets this PATH, the run's
  // settings and a LANG.
  exec.envStrings = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin"};
  // A run in the usual locale, unless it asks for another.
  bool langGiven = false;
  for (const auto& [name, value] : run.env) {
    exec.envStrings.push_back(name + "=" + value);
    langGiven = langGiven || name == "LANG";
  }
  if (!langGiven) exec.envStrings.emplace_back("LANG=C.UTF-8");
  exec.argStrings = run.wrapper;
  exec.argStrings.push_back(run.binary);
  exec.argStrings.insert(exec.argStrings.end(), run.args.begin(), run.args.end());
  // Pointers are taken only once every string is in place, as a growing vector moves its strings.
  for (std::string& s : exec.envStrings) exec.envp.push_back(s.data());
  exec.envp.push_back(nullptr);
  for (std::string& s : exec.argStrings) exec.argv.push_back(s.data());
  exec.argv.push_back(nullptr);
  return exec;
}

[[noreturn]] void ExecChild(const LumvarRun& run, const ExecArguments& exec, int outFd, int errFd) {
  // A run ended by SIGQUIT leaves no core behind.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (run.fileSizeLimit) {
    // Soft and hard limit are both set, so an unprivileged child cannot raise the limit again.
    const rlimit limit{static_cast<rlim_t>(*run.fileSizeLimit), static_cast<rlim_t>(*run.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(127);
  if (run.uid) {
    // The group goes first: once the user is no longer root, the process may not change its group.
    // The one number serves as both user and group.
    if (setgid(*run.uid) != 0 || setuid(*run.uid) != 0) _exit(126);
  }
  SetHandle(run.input, STDIN_FILENO, -1, run.inputFd, O_RDONLY);
  SetHandle(run.output, STDOUT_FILENO, outFd, run.outputFd, O_WRONLY);
  SetHandle(run.errors, STDERR_FILENO, errFd, run.errorsFd, O_WRONLY);
  // execve searches no PATH, so the first word, be it a wrapper or the binary, must be a path.
  execve(exec.argv[0], exec.argv.data(), exec.envp.data());
  _exit(127);
}

// Reads both pipes until they close or the time is up.
void Collect(int outFd, int errFd, double deadline, RunOutcome& outcome, pid_t pid) {
  // poll skips negative descriptors, so setting fd to -1 retires a pipe that has ended while the
  // other is still read.
  std::vector<pollfd> ends = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[] = {&outcome.output, &outcome.errors};
  char buffer[65536];
  while (ends[0].fd >= 0 || ends[1].fd >= 0) {
    const double left = deadline - Now();
    if (left <= 0) {
      // The killed child is reaped by RunLumvar, which then reports SIGKILL as the signal.
      kill(pid, SIGKILL);
      break;
    }
    // The added millisecond rounds up: with 0.4 ms left the cast gives 0, and poll would return at
    // once and spin until the deadline.
    if (poll(ends.data(), ends.size(), static_cast<int>(left * 1000) + 1) <= 0) continue;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      const ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ends[i].fd = -1;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
}

}  // namespace

RunOutcome RunLumvar(const LumvarRun& run) {
  int out[2], err[2];
  // Close-on-exec keeps a child started by another thread from holding a writing end open, which
  // would delay the end of file here.
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  if (pipe2(err, O_CLOEXEC) != 0) return {};
  const ExecArguments exec = ArgumentsOf(run);
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) ExecChild(run, exec, out[1], err[1]);
  // Called before the output is read, so that another thread can signal the child while this one
  // is busy in Collect.
  if (run.started) run.started(pid);
  // While the parent holds a writing end, its pipe never reports end of file, and Collect would
  // run to the deadline.
  close(out[1]);
  close(err[1]);
  RunOutcome outcome;
  Collect(out[0], err[0], start + run.killAfterSeconds, outcome, pid);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.seconds = Now() - start;
  outcome.exited = WIFEXITED(status);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return outcome;
}

// mkdtemp puts the real name into pattern in place. If it fails, path stays empty and the
// destructor removes nothing.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumvar-test-XXXXXX").string();
  if (mkdtemp(pattern.data())) path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

// The size is compared first because the subtraction would wrap round for a tail longer than s.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// mkdtemp makes a folder that only its owner may enter; the wider modes let a run under another
// uid reach and execute the copy.
PublicBinary::PublicBinary() {
  chmod(dir.path.c_str(), 0755);
  path = dir.File("lumvar");
  std::filesystem::copy_file(LUMVAR_BINARY, path);
  chmod(path.c_str(), 0755);
}

std::string CommandOutput(const std::string& command, int* status) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int ended = pclose(pipe);
  if (status) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
  return output;
}

// The quiet time starts again after each read: with 200, bytes that come every 150 ms are all
// collected, and a pause of 200 ms ends the reading.
std::string ReadWhatIsThere(int fd, int quietMilliseconds) {
  std::string text;
  char buffer[4096];
  for (pollfd ready{fd, POLLIN, 0}; poll(&ready, 1, quietMilliseconds) == 1;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

std::string WriteTracingMissing() {
  if (!HaveTool("strace")) return "strace (Debian package strace) is not installed";
  if (std::system("strace -qq -o /dev/null /bin/true > /dev/null 2>&1") != 0)
    return "strace cannot trace here (ptrace is refused)";
  return {};
}

// The run is taken by value, so the longer wrapper and the added setting stay out of the caller's
// copy. Calls are counted whether or not they succeeded.
TracedRun RunTracingWrites(LumvarRun run, const std::string& printer) {
  TempDir dir;
  const std::string trace = dir.File("trace");
  const std::string strace = CommandOutput("command -v strace");
  std::vector<std::string> wrapper = {
      strace.substr(0, strace.find('\n')),         "-f", "-yy", "-qq", "-o", trace, "-e",
      "trace=write,writev,sendto,sendmsg,pwrite64"};
  wrapper.insert(wrapper.end(), run.wrapper.begin(), run.wrapper.end());
  run.wrapper = wrapper;
  // A sanitized build's leak check cannot run under ptrace, and would fail
  // the run at its end.
  run.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
  TracedRun traced;
  traced.outcome = RunLumvar(run);
  std::ifstream lines(trace);
  if (!lines) return traced;
  traced.printerWrites = 0;
  for (std::string line; std::getline(lines, line);) {
    // "PID call(FD<name>, ...": the descriptor's name stands before the
    // first argument's end.
    const std::size_t open = line.find('(');
    if (open == std::string::npos) continue;
    // In "123 write(5</dev/pts/3>, ..." the parenthesis is at 9 and the last space before it at 3,
    // which leaves "write".
    const std::size_t nameStart = line.rfind(' ', open);
    const std::string call = line.substr(nameStart == std::string::npos ? 0 : nameStart + 1,
                                         open - (nameStart == std::string::npos ? 0 : nameStart + 1));
    if (call != "write" && call != "writev" && call != "sendto" && call != "sendmsg" && call != "pwrite64") continue;
    // The search stops at the end of the first argument, so a printer name within the written data
    // does not count.
    const std::size_t end = line.find(">, ", open);
    if (end != std::string::npos && line.substr(open, end - open).find(printer) != std::string::npos)
      ++traced.printerWrites;
  }
  return traced;
}

std::string PrivateMountsMissing() {
  if (geteuid() != 0) return "mounts of the run's own need root (a mount namespace)";
  if (access("/usr/bin/unshare", X_OK) != 0) return "unshare (Debian package util-linux) is not installed";
  if (std::system("/usr/bin/unshare --mount /bin/true 2> /dev/null") != 0)
    return "no private mount namespace can be made here (in a chroot, say)";
  return {};
}

std::vector<std::string> InPrivateMounts(const std::string& setup, const std::vector<std::string>& arguments) {
  // Each extra argument is shifted away before the binary runs.
  std::string script = setup + " && shift " + std::to_string(arguments.size()) + " && exec \"$@\"";
  // The final "sh" becomes $0, so the arguments start at $1. With two of them, "shift 2" leaves
  // the binary and its own arguments in "$@". Private propagation keeps the mounts out of the rest
  // of the system.
  std::vector<std::string> wrapper = {"/usr/bin/unshare", "--mount", "--propagation", "private",
                                      "/bin/sh",          "-c",      script,          "sh"};
  wrapper.insert(wrapper.end(), arguments.begin(), arguments.end());
  return wrapper;
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // The condition is tested before the clock, so it is tried at least once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int StartPrivateCupsd(const std::string& script, const std::string& folder, const std::string& queue,
                      const std::string& output, const std::string& environment,
                      const std::function<bool(int)>& ready) {
  // The port is free when asked for, and may be taken before cupsd binds
  // it: then another one is tried.
  for (int tries = 0; tries < 3; ++tries) {
    const int port = UnusedLoopbackPort();
    const std::string start =
        environment + script + " start " + folder + " " + std::to_string(port) + " " + queue + " " + output;
    // The environment text is joined directly to the script's name, so it must end in a space
    // unless it is empty.
    if (std::system(start.c_str()) == 0 && (!ready || ready(port))) return port;
    StopPrivateCupsd(script, folder);
  }
  return 0;
}

void StopPrivateCupsd(const std::string& script, const std::string& folder) {
  std::system((script + " stop " + folder).c_str());
}

DeafListener::DeafListener() {
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The filter runs on every segment that reaches the socket, a listener's
  // SYNs included, before TCP answers them.
  sock_filter dropAll[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
  // The filter's single instruction accepts 0 bytes, which drops the segment. A connecting client
  // is thus neither accepted nor refused. It is attached before listen, so no early SYN gets an
  // answer.
  const sock_fprog program{1, dropAll};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0 &&
      bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd, 16) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
}

DeafListener::~DeafListener() {
  if (fd >= 0) close(fd);
}

// Queries reach a bound socket that nobody reads, so the client gets neither a reply nor a
// port-unreachable error. The address stays empty if no bind succeeds.
SilentNameServer::SilentNameServer() {
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // 127.0.53.0/24 is loopback and clear of the usual local resolvers
  // (127.0.0.1, 127.0.0.53); a bind succeeds only where nobody else is.
  // Starting at the process's own place spreads tests that run at once.
  const int start = static_cast<int>(getpid() % 250);
  for (int i = 0; i < 250 && address.empty(); ++i) {
    // The last number runs through 2 to 251, each tried once: from start 234 it goes 236 to 251,
    // then 2 to 235.
    const std::string candidate = "127.0.53." + std::to_string(2 + (start + i) % 250);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    inet_pton(AF_INET, candidate.c_str(), &at.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) address = candidate;
  }
}

SilentNameServer::~SilentNameServer() {
  if (fd >= 0) close(fd);
}

bool IsAsleep(pid_t pid) {
  // The state follows the command's name, which is in parentheses.
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The last parenthesis is sought because the name may itself contain one. For a process that is
  // gone the text is empty, and the answer is false.
  const std::size_t name = stat.rfind(')');
  return name != std::string::npos && stat.compare(name, 3, ") S") == 0;
}

// Binding to port 0 lets the system choose a free port, which getsockname reads back. Closing the
// socket frees it for the caller; -1 means that none was found.
int UnusedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

}  // namespace lumvar::testing
