#include <windows.h>

#include "base/run_error.h"
#include "platform/printer_port.h"

namespace lumvar {

const char* DefaultPrinterName() { return "LPT1"; }

int ErrorFromSystemError(unsigned long code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED: return kPermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_OUT_OF_PAPER: return kOutOfPaper;
    case ERROR_NOT_READY:
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case WSAETIMEDOUT: return kDeviceTimeout;
    case ERROR_WRITE_FAULT: return kDeviceFault;
    case ERROR_GEN_FAILURE:
    case ERROR_CRC:
    case ERROR_IO_DEVICE: return kDeviceIoError;
    case ERROR_DIRECTORY:                // a folder
    default: return kDeviceUnavailable;  // not found, unknown printer (1801), gone away, ...
  }
}

}  // namespace lumvar
