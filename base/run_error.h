// An error that ends the run through the error report.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

namespace lumvar {

enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kTypeMismatch = 13,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kDeviceIoError = 57,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
};

// The location shown in the report: a block of the program and a step in it.
enum ErrorBlock : std::uint16_t {
  kBlockCommandLine = 0x0012,
  kBlockPrintOut = 0x0032,
};
enum ErrorStep : std::uint16_t {
  kStepReadNumber = 0x0001,
  kStepBlankCount = 0x0001,
  kStepOpenPrinter = 0x0002,
  kStepWritePrinter = 0x0003,
  kStepFinishPrinter = 0x0004,
};

struct RunError {
  int number = 0;  // 1 to 255, selects the error text
  std::uint16_t block = 0;
  std::uint16_t step = 0;
};

// A step that gives nothing but may fail.
struct Done {};

// What a step of the run gives: its value, or why the run cannot go on.
// Every step from reading the input to closing the printer answers so.
template <typename T = Done, typename Error = RunError>
struct [[nodiscard]] Result {
  Result() requires std::is_same_v<T, Done> : held(Done{}) {}
  // Not explicit: a step returns its value, or its failure, as it stands.
  Result(T value) : held(std::move(value)) {}
  Result(Error failure) : held(std::move(failure)) {}

  bool Ok() const { return held.index() == 0; }
  explicit operator bool() const { return Ok(); }
  T& operator*() { return std::get<0>(held); }
  const T& operator*() const { return std::get<0>(held); }
  T* operator->() { return &std::get<0>(held); }
  const T* operator->() const { return &std::get<0>(held); }
  const Error& Failure() const { return std::get<1>(held); }

  std::variant<T, Error> held;
};

}  // namespace lumvar
