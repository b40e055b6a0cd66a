#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "base/code_page_437.h"
#include "platform/list_input.h"
#include "platform/wide_text-win32.h"

namespace lumvar {
namespace {

// A character of the ANSI code page: one byte, or two after a lead byte.
std::size_t DecodeAnsiCharacter(std::string_view bytes, char32_t& code) {
  const UINT page = GetACP();
  const std::size_t length = IsDBCSLeadByteEx(page, static_cast<BYTE>(bytes[0])) ? 2 : 1;
  if (bytes.size() < length) return 0;
  wchar_t wide[2] = {};
  const int units = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(length), wide, 2);
  if (units == 1) {
    code = wide[0];
  } else if (units == 2 && wide[0] >= 0xD800 && wide[0] < 0xDC00 && wide[1] >= 0xDC00 && wide[1] < 0xE000) {
    code = 0x10000 + ((char32_t{wide[0]} - 0xD800) << 10) + (char32_t{wide[1]} - 0xDC00);
  } else {
    return 0;
  }
  return length;
}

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

Result<std::FILE*, int> OpenListInput(const std::string& path) {
  // The wide name: the ANSI one would map a character outside the ANSI code
  // page to another one, and the list to another user's.
  if (path != "-") {
    std::FILE* file = _wfopen(WideOf(path).c_str(), L"rb");
    if (!file) return Result<std::FILE*, int>(errno);
    return file;
  }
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

Result<Done, int> SeekListInput(std::FILE* input, long long offset) {
  if (_fseeki64(input, offset, SEEK_SET) != 0) return Result<Done, int>(errno);
  return {};
}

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

std::optional<std::string> Utf8OfAnsiLine(std::string_view line) {
  // A system whose ANSI code page is UTF-8 has the line as it is.
  if (GetACP() == CP_UTF8) return std::string(line);
  return Utf8OfCodePageText(line, DecodeAnsiCharacter);
}

}  // namespace lumvar
