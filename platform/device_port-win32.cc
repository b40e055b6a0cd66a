#include <windows.h>

#include <algorithm>

#include "base/run_error.h"
#include "platform/device_port.h"
#include "platform/port_handle-win32.h"
#include "platform/printer_port.h"

namespace lumvar {
namespace {

DWORD Milliseconds(double seconds) { return static_cast<DWORD>(std::clamp(seconds * 1000, 1.0, 4.0e9)); }

// A serial or parallel port bounds each write by the printer time-out;
// other devices and files have no time-outs to set.
void BoundWrites(PortHandle& handle, double timeoutSeconds) {
  if (!GetCommTimeouts(handle.file, &handle.foundTimeouts)) return;
  handle.restoreTimeouts = true;
  COMMTIMEOUTS bounded = handle.foundTimeouts;
  bounded.WriteTotalTimeoutMultiplier = 0;
  bounded.WriteTotalTimeoutConstant = Milliseconds(timeoutSeconds);
  SetCommTimeouts(handle.file, &bounded);
}

void ReleaseDevice(PrinterPort& port) {
  if (port.handle->restoreTimeouts) SetCommTimeouts(port.handle->file, &port.handle->foundTimeouts);
  delete port.handle;
  port.handle = nullptr;
}

}  // namespace

int OpenDevicePort(PrinterPort& port, const std::string& path) {
  // A device is opened as it is; a file is created if it is not there.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
    file =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ErrorFromSystemError(GetLastError());
  // Appended to, as a printer goes on printing; a device has no end.
  SetFilePointer(file, 0, nullptr, FILE_END);
  port.handle = new PortHandle;
  port.handle->file = file;
  BoundWrites(*port.handle, port.timeoutSeconds);
  return 0;
}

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
    default: return kDeviceUnavailable;  // not found, unknown printer (1801), gone away, ...
  }
}

int WriteDevicePort(PrinterPort& port, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(port.handle->file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      return ErrorFromSystemError(GetLastError());
    if (written == 0) return kDeviceTimeout;  // a port's write time-out ran out
    bytes.remove_prefix(written);
  }
  return 0;
}

int FinishDevicePort(PrinterPort& port) {
  if (!port.handle) return 0;
  const HANDLE file = port.handle->file;
  ReleaseDevice(port);
  return CloseHandle(file) ? 0 : ErrorFromSystemError(GetLastError());
}

void CloseDevicePort(PrinterPort& port) {
  if (!port.handle) return;
  const HANDLE file = port.handle->file;
  ReleaseDevice(port);
  CloseHandle(file);
}

}  // namespace lumvar
