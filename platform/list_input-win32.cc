#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/list_input.h"
#include "platform/wide_text-win32.h"

namespace lumvar {
namespace {

HANDLE HandleOf(std::FILE* input) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input))); }

bool IdentityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// \\.\NAME: a device or a named pipe, never a list's file; opening a pipe
// only to look would take the printer's instance of it.
bool NamesADevice(const std::string& path) {
  return path.size() >= 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
         path[2] == '.' && (path[3] == '\\' || path[3] == '/');
}

}  // namespace

std::FILE* OpenListInput(const std::string& path) {
  // The wide name: the ANSI one would map a character outside the ANSI code
  // page to another one, and the list to another user's.
  if (path != "-") return _wfopen(WideOf(path).c_str(), L"rb");
  // Text mode would end the list at a Ctrl-Z and drop the CRs.
  (void)_setmode(_fileno(stdin), _O_BINARY);
  return stdin;
}

bool ListInputIsRegularFile(std::FILE* input) { return GetFileType(HandleOf(input)) == FILE_TYPE_DISK; }

std::optional<long long> ListInputOffset(std::FILE* input) {
  const long long offset = _ftelli64(input);
  if (offset < 0) return std::nullopt;
  return offset;
}

bool SeekListInput(std::FILE* input, long long offset) { return _fseeki64(input, offset, SEEK_SET) == 0; }

bool ListInputIsFile(std::FILE* input, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION list{}, other{};
  if (NamesADevice(path) || !IdentityOf(HandleOf(input), list)) return false;
  // Opened for no access at all: a printer file that another program holds
  // is still found.
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOf(handle, other);
  CloseHandle(handle);
  return known && list.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         list.nFileIndexHigh == other.nFileIndexHigh && list.nFileIndexLow == other.nFileIndexLow;
}

void CloseListInput(std::FILE* input) {
  if (input != stdin) (void)std::fclose(input);
}

}  // namespace lumvar
