#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/list_input.h"
#include "platform/wide_text-win32.h"

namespace lumvar {

std::FILE* OpenListInput(const std::string& path) {
  // The wide name: the ANSI one would map a character outside the ANSI code
  // page to another one, and the list to another user's.
  if (path != "-") return _wfopen(WideOf(path).c_str(), L"rb");
  // Text mode would end the list at a Ctrl-Z and drop the CRs.
  (void)_setmode(_fileno(stdin), _O_BINARY);
  return stdin;
}

bool ListInputIsRegularFile(std::FILE* input) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
  return GetFileType(handle) == FILE_TYPE_DISK;
}

void CloseListInput(std::FILE* input) {
  if (input != stdin) (void)std::fclose(input);
}

}  // namespace lumvar
