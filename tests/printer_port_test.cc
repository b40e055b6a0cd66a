/*
 * Checks how printer trouble turns into run error codes: parallel port status bits go through one
 * function, errno values from opening and from writing through two others. All take plain numbers,
 * so no device is needed.
 */
#include <linux/lp.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "base/run_error.h"
#include "platform/printer_port.h"

namespace lumvar {
namespace {

TEST(PrinterPortTest, ParallelStatusBits) {
  // These bits are set when all is well, so a case makes trouble by clearing one; LP_POUTPA is the
  // reverse, set when paper is out.
  const int ready = LP_PSELECD | LP_PERRORP | LP_PBUSY;
  // clang-format off
  const std::pair<int, int> cases[] = {
      {ready | LP_POUTPA, kOutOfPaper},
      {(ready & ~LP_PSELECD) | LP_POUTPA, kOutOfPaper},  // paper out is told first
      {ready & ~LP_PSELECD, kDeviceTimeout},             // off line
      {ready & ~LP_PERRORP, kDeviceFault},               // error line low
      {ready, kDeviceIoError},
      {LP_PSELECD | LP_PERRORP, kDeviceIoError},
  };
  // clang-format on
  for (const auto& [status, error] : cases) EXPECT_EQ(ErrorFromParallelStatus(status), error) << status;
}

TEST(PrinterPortTest, SystemAnswersSortIntoPrinterErrors) {
  for (const int e : {ENOENT, ENODEV, ENXIO, ENOTDIR, EISDIR, ELOOP, ENAMETOOLONG})
    EXPECT_EQ(ErrorFromOpenErrno(e), kDeviceUnavailable) << e;
  for (const int e : {EACCES, EPERM, EROFS, EBUSY, ETXTBSY}) {
    EXPECT_EQ(ErrorFromOpenErrno(e), kPermissionDenied) << e;
    EXPECT_EQ(ErrorFromWriteErrno(e), kPermissionDenied) << e;
  }
  // A full disk, a used-up quota or the file size limit stops a printer file as lack of paper
  // stops a printer.
  for (const int e : {ENOSPC, EDQUOT, EFBIG}) EXPECT_EQ(ErrorFromWriteErrno(e), kOutOfPaper) << e;
  for (const int e : {EPIPE, ECONNRESET, EFAULT, EINVAL}) EXPECT_EQ(ErrorFromWriteErrno(e), kDeviceUnavailable) << e;
  EXPECT_EQ(ErrorFromWriteErrno(EIO), kDeviceIoError);
}

}  // namespace
}  // namespace lumvar
