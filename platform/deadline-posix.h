// Time on the monotonic clock, for the printer time-out.
#pragma once

#include <poll.h>
#include <time.h>

#include <cmath>

namespace lumvar {

inline double MonotonicNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline void PauseFor(double seconds) {
  if (seconds <= 0) return;
  const double whole = std::floor(seconds);
  const timespec t{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
  nanosleep(&t, nullptr);
}

// Polls fd for events until the deadline; the poll's answer (0 on time-out).
inline int PollUntil(int fd, short events, double deadline) {
  const double left = deadline - MonotonicNow();
  pollfd ready{fd, events, 0};
  return poll(&ready, 1, left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000)));
}

}  // namespace lumvar
