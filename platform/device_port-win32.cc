#include <windows.h>

#include <cctype>
#include <string>

#include "base/run_error.h"
#include "platform/deadline-win32.h"
#include "platform/device_port.h"
#include "platform/port_handle.h"
#include "platform/printer_port.h"
#include "platform/wide_text-win32.h"

namespace lumvar {
namespace {

// How often a printer that another job holds is asked again.
constexpr DWORD kHeldPollMilliseconds = 10;
// How long a cancelled write may take to end.
constexpr DWORD kCancelMilliseconds = 500;

struct OpenResult {
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD systemError = 0;
};

// Another job has the printer: a file or device open for writing, a named
// pipe whose one instance is taken.
bool IsHeldElsewhere(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_PIPE_BUSY;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder refuses to be opened for writing; it is no printer either.
OpenResult Opened(HANDLE file, const std::wstring& path) {
  if (file != INVALID_HANDLE_VALUE) return {file, 0};
  const DWORD error = GetLastError();
  return {file, error == ERROR_ACCESS_DENIED && IsFolder(path) ? ERROR_DIRECTORY : error};
}

// The job has the printer to itself: others may read, none may write until
// it ends. A device is opened as it is; a file is created if it is not
// there. It is opened once: closing a printer share would end a job there.
OpenResult OpenOnce(const std::wstring& path) {
  constexpr DWORD kShare = FILE_SHARE_READ;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
    file = CreateFileW(path.c_str(), GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  return Opened(file, path);
}

// A second job waits for the first until the deadline.
OpenResult OpenWhenFree(const std::wstring& path, Clock::time_point deadline) {
  for (;;) {
    const OpenResult result = OpenOnce(path);
    if (result.file != INVALID_HANDLE_VALUE || !IsHeldElsewhere(result.systemError)) return result;
    if (Clock::now() + std::chrono::milliseconds(kHeldPollMilliseconds) >= deadline)
      return {INVALID_HANDLE_VALUE, ERROR_TIMEOUT};
    Sleep(kHeldPollMilliseconds);
  }
}

void CloseFile(OpenResult& result) {
  if (result.file != INVALID_HANDLE_VALUE) CloseHandle(result.file);
}

// The write under way ends, or is cancelled at the time-out.
int AwaitWrite(DeviceConnection& device, double timeoutSeconds, DWORD& written) {
  PendingWrite& write = *device.write;
  if (WaitForSingleObject(write.done, MillisecondsUntil(DeadlineAfter(timeoutSeconds))) != WAIT_OBJECT_0) {
    CancelIoEx(device.file, &write.overlapped);
    if (WaitForSingleObject(write.done, kCancelMilliseconds) != WAIT_OBJECT_0) {
      write.stuck = true;
      return kDeviceTimeout;
    }
  }
  if (!GetOverlappedResult(device.file, &write.overlapped, &written, FALSE)) {
    const DWORD error = GetLastError();
    return error == ERROR_OPERATION_ABORTED ? kDeviceTimeout : ErrorFromSystemError(error);
  }
  return 0;
}

// A file holds what it took; a device's driver took it, and whether the
// printer has it nobody tells; a pipe's reader confirms when it has read.
void Count(DeviceConnection& device, DWORD written) {
  PortDelivery& account = device.account;
  account.taken += written;
  account.acknowledged = device.fileType != FILE_TYPE_CHAR;
  if (device.fileType != FILE_TYPE_PIPE) account.delivered = account.taken;
}

// A pipe's writes end once its buffer has the bytes: the reader has them
// when a flush ends. One that has left (the pipe broken, being closed or no
// longer connected) makes it fail.
int AwaitReader(DeviceConnection& device, double timeoutSeconds) {
  const HANDLE file = device.file;
  const std::optional<DWORD> flushed =
      RunWithin<DWORD>([file] { return FlushFileBuffers(file) ? DWORD{0} : GetLastError(); }, [](DWORD&) {},
                       DeadlineAfter(timeoutSeconds));
  if (!flushed) {
    device.flushStuck = true;
    return kDeviceTimeout;
  }
  // A pipe that cannot be flushed (a Unix FIFO under Wine) cannot tell what
  // its reader has: what the system took is all that counts.
  if (*flushed == ERROR_INVALID_PARAMETER || *flushed == ERROR_INVALID_FUNCTION || *flushed == ERROR_NOT_SUPPORTED) {
    device.account.acknowledged = false;
    device.account.delivered = device.account.taken;
    return 0;
  }
  if (*flushed != 0) return ErrorFromSystemError(*flushed);
  device.account.delivered = device.account.taken;
  return 0;
}

// A write that the system still holds keeps its bytes: they are then never
// freed.
void ReleaseWrite(DeviceConnection& device) {
  PendingWrite* write = device.write;
  device.write = nullptr;
  if (!write || write->stuck) return;
  CloseHandle(write->done);
  delete write;
}

}  // namespace

bool NamesADisk(std::string_view path) {
  std::string name;
  for (const char c : path)
    name.push_back(c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (!name.starts_with("\\\\.\\") && !name.starts_with("\\\\?\\")) return false;
  const std::string_view device = std::string_view(name).substr(4);
  const bool driveLetter =
      device.size() == 2 && std::isalpha(static_cast<unsigned char>(device[0])) && device[1] == ':';
  return driveLetter || device.starts_with("physicaldrive") || device.starts_with("harddisk") ||
         device.starts_with("volume{") || device.starts_with("globalroot");
}

int OpenDevicePort(PrinterPort& port, const PrinterAddress& address) {
  if (NamesADisk(address.path)) return kDeviceUnavailable;
  const std::wstring path = WideOf(address.path);
  const Clock::time_point deadline = DeadlineAfter(port.timeoutSeconds);
  // The open of a file on a server that has stopped would never end.
  std::optional<OpenResult> opened =
      RunWithin<OpenResult>([path, deadline] { return OpenWhenFree(path, deadline); }, CloseFile, deadline);
  if (!opened) return kDeviceTimeout;
  if (opened->file == INVALID_HANDLE_VALUE) return ErrorFromSystemError(opened->systemError);
  const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!done) {
    CloseHandle(opened->file);
    return kDeviceIoError;
  }
  auto* write = new PendingWrite;
  write->done = done;
  KeepOpen(port, DeviceConnection{opened->file, write, GetFileType(opened->file), {}});
  return 0;
}

int WriteToPort(DeviceConnection& device, std::string_view bytes, double timeoutSeconds) {
  PendingWrite& write = *device.write;
  write.bytes.assign(bytes);
  std::string_view rest = write.bytes;
  while (!rest.empty()) {
    write.overlapped = OVERLAPPED{};
    // At the end of a file, as with FILE_APPEND_DATA, wherever it is by
    // then; a device has no end.
    write.overlapped.Offset = write.overlapped.OffsetHigh = 0xFFFFFFFF;
    write.overlapped.hEvent = write.done;
    if (!WriteFile(device.file, rest.data(), static_cast<DWORD>(rest.size()), nullptr, &write.overlapped) &&
        GetLastError() != ERROR_IO_PENDING)
      return ErrorFromSystemError(GetLastError());
    DWORD written = 0;
    if (const int error = AwaitWrite(device, timeoutSeconds, written)) return error;
    if (written == 0) return kDeviceTimeout;  // a port's own write time-out ran out
    rest.remove_prefix(written);
    Count(device, written);
  }
  // A list hands a label at a time, and the account is in labels that the
  // reader has taken; a single run's bytes come one at a time and are
  // confirmed together at the end.
  if (device.fileType == FILE_TYPE_PIPE && bytes.size() > 1) return AwaitReader(device, timeoutSeconds);
  return 0;
}

// Closing a file on a server flushes what the system still holds for it,
// which waits for the server. A pipe's job ends when its reader has read it
// all.
int FinishPort(DeviceConnection& device, double timeoutSeconds) {
  if (device.fileType == FILE_TYPE_PIPE)
    if (const int error = AwaitReader(device, timeoutSeconds)) return error;
  const HANDLE file = device.file;
  device.file = INVALID_HANDLE_VALUE;  // closed, whatever closing says
  ReleaseWrite(device);
  const std::optional<DWORD> closed = RunWithin<DWORD>([file] { return CloseHandle(file) ? DWORD{0} : GetLastError(); },
                                                       [](DWORD&) {}, DeadlineAfter(timeoutSeconds));
  if (!closed) return kDeviceTimeout;
  return *closed == 0 ? 0 : ErrorFromSystemError(*closed);
}

void ClosePort(DeviceConnection& device) {
  ReleaseWrite(device);
  // A flush that never ended still uses the handle.
  if (device.file != INVALID_HANDLE_VALUE && !device.flushStuck) CloseHandle(device.file);
  device.file = INVALID_HANDLE_VALUE;
}

PortDelivery DeliveryOf(const DeviceConnection& device) { return device.account; }

// What the system took for a file or a pipe cannot be taken back; a write
// still under way is cancelled, so that no more goes out.
void AbortPort(DeviceConnection& device) {
  if (device.file != INVALID_HANDLE_VALUE && device.write && !device.write->stuck) CancelIoEx(device.file, nullptr);
  ClosePort(device);
}

}  // namespace lumvar
