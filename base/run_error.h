// An error that ends the run through the error report.
#pragma once

#include <cstdint>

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

}  // namespace lumvar
