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

}  // namespace lumvar
