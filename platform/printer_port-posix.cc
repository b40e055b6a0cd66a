#include <linux/lp.h>

#include <cerrno>

#include "base/run_error.h"
#include "platform/printer_port.h"

namespace lumvar {

const char* DefaultPrinterName() { return "/dev/lp0"; }

int ErrorFromOpenErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY: return kPermissionDenied;
    default: return kDeviceUnavailable;
  }
}

int ErrorFromWriteErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kOutOfPaper;
    case EIO: return kDeviceIoError;
    default: return ErrorFromOpenErrno(error);  // refusals, and the rest
  }
}

int ErrorFromParallelStatus(int status) {
  if (status & LP_POUTPA) return kOutOfPaper;
  if (!(status & LP_PSELECD)) return kDeviceTimeout;  // off line
  if (!(status & LP_PERRORP)) return kDeviceFault;    // error line is active low
  return kDeviceIoError;
}

}  // namespace lumvar
