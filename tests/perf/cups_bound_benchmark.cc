// How long a CUPS job outlives its last progress when the server stalls:
// the run must end within the time-out plus half a second. A measurement,
// run by its own command (build/tests/lumvar_cups_bound), never by ctest:
// on a busy machine its figures grow.
//
// The last progress is the last byte the server received, or the start of
// the run when the server never reads; the end is when the run has exited.
// Both sides are measured from outside the program, so the figures are an
// upper bound on the program's own overrun.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/spooler.h"
#include "tests/fake_ipp_server.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using Clock = std::chrono::steady_clock;
using testing::FakeIppServer;
using testing::IppServerPlan;
using testing::ServerConduct;

constexpr double kMarginSeconds = 0.5;
constexpr int kRepetitions = 5;
constexpr const char* kTimeouts[] = {"1", "0.1", "0.01", "0.001", "0.0001"};

struct Stall {
  const char* name;
  int operation;  // 0: the server reads nothing at all
  ServerConduct conduct;
  bool longJob;
};

const Stall kStalls[] = {
    {"accepts, never reads", 0, ServerConduct::kAnswer, false},
    {"Create-Job: never answers", testing::kIppCreateJob, ServerConduct::kNeverAnswer, false},
    {"Create-Job: trickles its answer", testing::kIppCreateJob, ServerConduct::kTrickleAnswer, false},
    {"Create-Job: withholds the body", testing::kIppCreateJob, ServerConduct::kWithholdBody, false},
    {"Send-Document: stops reading", testing::kIppSendDocument, ServerConduct::kStopReading, true},
    {"Send-Document: never answers", testing::kIppSendDocument, ServerConduct::kNeverAnswer, false},
    {"Send-Document: trickles its answer", testing::kIppSendDocument, ServerConduct::kTrickleAnswer, false},
    {"Send-Document: withholds the body", testing::kIppSendDocument, ServerConduct::kWithholdBody, false},
    {"CUPS-Get-Default: never answers", testing::kIppGetDefault, ServerConduct::kNeverAnswer, false},
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Measured {
  double overrun = 0;  // seconds past time-out after the last progress
  std::string report;  // the run's last line
};

Measured MeasureOnce(const Stall& stall, const std::string& timeout) {
  testing::TempDir home;
  IppServerPlan plan;
  plan.readNothing = stall.operation == 0;
  if (stall.operation != 0) plan.conduct[stall.operation] = stall.conduct;
  plan.receiveBuffer = 4096;
  FakeIppServer server(plan);
  const std::string printer = stall.operation == testing::kIppGetDefault ? "cups:" : "cups:fake";
  testing::LumvarRun run = testing::MakeRun({stall.longJob ? std::string(3000, 'X') : std::string("A")},
                                            {{"LUMVAR_PRINTER", printer},
                                             {"LUMVAR_PRINTER_TIMEOUT", timeout},
                                             {"CUPS_SERVER", server.Address()},
                                             {"CUPS_SERVERROOT", home.path},
                                             {"HOME", home.path}});
  run.killAfterSeconds = 120;
  const Clock::time_point start = Clock::now();
  const testing::RunOutcome outcome = RunLumvar(run);
  const Clock::time_point end = Clock::now();
  const testing::IppServerLog log = server.Stop();
  const Clock::time_point progress = std::max(start, log.lastReceived);
  Measured measured;
  measured.overrun = Seconds(end - progress) - std::stod(timeout);
  const std::string text = outcome.output.substr(0, outcome.output.find_last_not_of("\r\n") + 1);
  measured.report = text.substr(text.find_last_of('\n') + 1);
  return measured;
}

TEST(CupsBound, RunEndsWithinTheTimeoutAfterTheLastProgress) {
  if (!SpoolerSupported()) LUMVAR_SKIP("lumvar is built without CUPS support");
  std::printf("%-36s %8s %12s  %s\n", "server", "time-out", "overrun (s)", "report");
  for (const Stall& stall : kStalls) {
    for (const char* timeout : kTimeouts) {
      double worst = -1e9;
      std::string report;
      for (int i = 0; i < kRepetitions; ++i) {
        const Measured measured = MeasureOnce(stall, timeout);
        worst = std::max(worst, measured.overrun);
        report = measured.report;
      }
      std::printf("%-36s %8s %12.4f  %s\n", stall.name, timeout, worst, report.c_str());
      EXPECT_LE(worst, kMarginSeconds) << stall.name << ", time-out " << timeout;
    }
  }
}

}  // namespace
}  // namespace lumvar
