// Time on the monotonic clock, for the printer time-out.
#pragma once

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <climits>

namespace lumvar {

inline double MonotonicNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline void PauseFor(double seconds) {
  if (!(seconds > 0)) return;
  seconds = std::min(seconds, 1e9);
  const auto whole = static_cast<time_t>(seconds);
  const timespec t{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
  nanosleep(&t, nullptr);
}

// Whole milliseconds, rounded up so that a wait never ends early.
inline int MillisecondsUntil(double deadline) {
  const double left = std::min((deadline - MonotonicNow()) * 1000, static_cast<double>(INT_MAX));
  if (!(left > 0)) return 0;
  const int whole = static_cast<int>(left);
  return whole < left ? whole + 1 : whole;
}

// Polls fd for events until the deadline; the poll's answer (0 on time-out).
inline int PollUntil(int fd, short events, double deadline) {
  pollfd ready{fd, events, 0};
  return poll(&ready, 1, MillisecondsUntil(deadline));
}

// Something that another run holds, tried again until it is free: the
// answer of one try.
enum class Attempt { kDone, kAgain };

// Tries until a try is done or the time-out runs out (false). The pauses are
// short at first, so that a queue of short jobs moves on quickly.
template <typename Try>
bool RetryWithin(double timeoutSeconds, Try attempt) {
  constexpr double kFirstPauseSeconds = 0.001, kLongestPauseSeconds = 0.05;
  const double deadline = MonotonicNow() + timeoutSeconds;
  double pause = kFirstPauseSeconds;
  while (attempt() == Attempt::kAgain) {
    const double left = deadline - MonotonicNow();
    if (left <= 0) return false;
    PauseFor(std::min(pause, left));
    pause = std::min(2 * pause, kLongestPauseSeconds);
  }
  return true;
}

}  // namespace lumvar
