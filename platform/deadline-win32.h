// Time for the printer time-out, and work that may outlast its wait.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lumvar {

using Clock = std::chrono::steady_clock;

inline Clock::time_point DeadlineAfter(double seconds) {
  seconds = std::clamp(seconds, 0.0, 1e9);
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Whole milliseconds, rounded up so that a wait never ends early.
inline DWORD MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

// Runs work on a thread of its own and waits for its result until the
// deadline. Some calls cannot be cancelled (a name lookup, the open of a
// file on a server that does not answer): work still running at the
// deadline is left to finish alone, and its late result goes to discard.
template <typename Result>
std::optional<Result> RunWithin(std::function<Result()> work, std::function<void(Result&)> discard,
                                Clock::time_point deadline) {
  struct Call {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> result;
    bool abandoned = false;
  };
  auto call = std::make_shared<Call>();
  std::thread([call, work = std::move(work), discard = std::move(discard)] {
    Result result = work();
    const std::lock_guard<std::mutex> lock(call->mutex);
    if (call->abandoned) {
      discard(result);
      return;
    }
    call->result = std::move(result);
    call->done.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(call->mutex);
  if (!call->done.wait_until(lock, deadline, [&] { return call->result.has_value(); })) {
    call->abandoned = true;
    return std::nullopt;
  }
  return std::move(call->result);
}

}  // namespace lumvar
