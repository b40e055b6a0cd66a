// Helpers for tests that run the real lumvar binary.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_common.h"

namespace lumvar::testing {

// Where a standard handle of the run goes.
enum class Handle {
  kCaptured,  // a pipe that the test reads (standard input: /dev/null)
  kClosed,
  kGiven,  // the descriptor in the matching field below
};

struct LumvarRun {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // added to a clean environment
  std::optional<long> fileSizeLimit;                     // bytes, as ulimit -f
  std::optional<uid_t> uid;                              // run as this user
  double killAfterSeconds = 20;
  std::string binary = LUMVAR_BINARY;
  std::vector<std::string> wrapper;  // a command that the binary is run under
  Handle input = Handle::kCaptured, output = Handle::kCaptured, errors = Handle::kCaptured;
  int outputFd = -1;
  int inputFd = -1;                    // for input = kGiven
  int errorsFd = -1;                   // for errors = kGiven
  std::function<void(pid_t)> started;  // told the process as soon as it runs
  std::string directory;               // the working directory, when not the test's
};

struct RunOutcome {
  bool exited = false;  // ended by exit, not by a signal or the watchdog
  int status = -1;      // 126: the user could not be set, 127: exec failed
  int signal = 0;       // the signal that ended it, if any
  std::string output;   // standard output, when captured
  std::string errors;   // standard error, when captured
  double seconds = 0;
};

RunOutcome RunLumvar(const LumvarRun& run);

using Environment = std::vector<std::pair<std::string, std::string>>;
inline LumvarRun MakeRun(std::vector<std::string> args, Environment env) {
  LumvarRun run;
  run.args = std::move(args);
  run.env = std::move(env);
  return run;
}
inline RunOutcome RunLumvar(std::vector<std::string> args, Environment env) {
  return RunLumvar(MakeRun(std::move(args), std::move(env)));
}

#ifdef LUMVAR_PREVIEW_BINARY
// A run of lumvar-preview, which may take a while on large pictures.
inline LumvarRun MakePreviewRun(std::vector<std::string> args) {
  LumvarRun run = MakeRun(std::move(args), {});
  run.binary = LUMVAR_PREVIEW_BINARY;
  run.killAfterSeconds = 120;
  return run;
}

inline RunOutcome RunPreview(std::vector<std::string> args) { return RunLumvar(MakePreviewRun(std::move(args))); }
#endif

// A fresh directory, removed with everything in it when the object goes.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string File(const std::string& name) const { return path + "/" + name; }
};

bool EndsWith(const std::string& s, const std::string& tail);

// A port number on loopback that nothing listens on (at the time asked).
int UnusedLoopbackPort();

// A loopback listener whose socket filter drops every packet sent to it
// before the system can answer: a connection to it never completes, and no
// refusal comes back either, however busy the machine is.
struct DeafListener {
  DeafListener();
  ~DeafListener();
  DeafListener(const DeafListener&) = delete;
  DeafListener& operator=(const DeafListener&) = delete;
  std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
  int fd = -1;
  int port = 0;  // 0 when no listener could be made
};

// A name server that never answers: a datagram socket on port 53 (the only
// port a resolver configuration can name) of a loopback address that no
// other test or program holds. It takes queries and reads none.
struct SilentNameServer {
  SilentNameServer();
  ~SilentNameServer();
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;
  int fd = -1;
  std::string address;  // empty when every address tried was taken
};

// Whether the process is asleep, waiting in a system call (Linux's
// /proc/PID/stat says so), and not running or ended.
bool IsAsleep(pid_t pid);

// Polls until the condition holds, up to a minute, far above what a busy
// machine needs; whether it came to hold. For what a test cannot be told
// of: a file another process writes, a server's state.
bool WaitUntil(const std::function<bool()>& condition);

// Starts tests/cups/private-cupsd.sh (script) in folder on a free loopback
// port, with a raw queue whose device appends to output; environment goes
// in front of the script ("LUMVAR_FILTER=..."), and ready(port), when given,
// must hold once the server runs. The port, or 0 when no server started.
int StartPrivateCupsd(const std::string& script, const std::string& folder, const std::string& queue,
                      const std::string& output, const std::string& environment = "",
                      const std::function<bool(int)>& ready = {});
void StopPrivateCupsd(const std::string& script, const std::string& folder);

// A copy of the binary that any user may run, wherever the checkout lives.
struct PublicBinary {
  PublicBinary();
  TempDir dir;
  std::string path;
};

// What a shell command writes to standard output, and its exit status.
std::string CommandOutput(const std::string& command, int* status = nullptr);

// What fd holds to read, until it stays quiet for that long: the screen of
// a pseudo-terminal whose program has ended, say.
std::string ReadWhatIsThere(int fd, int quietMilliseconds);

// Whether a tool is on the PATH.
bool HaveTool(const std::string& name);

// The run under strace, and how many write calls (write, writev, sendto,
// sendmsg, pwrite64) its processes made to a descriptor whose strace -yy
// name holds printer: a file's path, or a socket's peer ("127.0.0.1:9100").
// -1 when the trace could not be read.
struct TracedRun {
  RunOutcome outcome;
  int printerWrites = -1;
};
TracedRun RunTracingWrites(LumvarRun run, const std::string& printer);
// Why RunTracingWrites cannot trace here (no strace, or tracing refused);
// empty when it can.
std::string WriteTracingMissing();

// Why a run cannot be given mounts of its own here; empty when it can.
std::string PrivateMountsMissing();

// A wrapper that runs the binary in a mount namespace of its own, after the
// shell commands in setup; "$1" and on are the extra arguments.
std::vector<std::string> InPrivateMounts(const std::string& setup, const std::vector<std::string>& arguments = {});

}  // namespace lumvar::testing
