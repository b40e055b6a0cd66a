// The preview's files: the stream it reads and the picture it writes.
#pragma once

#include <string>
#include <string_view>

#include "preview/model/failure.h"

namespace lumvar::preview {

// The whole stream; "-" is standard input.
Result<std::string> ReadStream(const std::string& path);

// Where the picture goes. A file is written to a temporary file beside it
// that replaces it when complete, with its owner and mode, or is copied
// over it once the space is set aside where the owner cannot be kept: a
// failed run leaves no partial file and keeps the one already there.
// Standard output ("-"), a descriptor named by /dev/stdout, /dev/fd/N or
// /proc/self/fd/N, a character device and a FIFO with a reader are written
// as they are; another process's descriptor is never cut unless its mode is
// known. Through symbolic links, the file they lead to is written, where
// the kernel's protection of shared folders would follow them.
struct OutputFile {
  std::string shown;      // in errors: the path, or "standard output"
  std::string path;       // the file that the temporary one replaces
  std::string temporary;  // empty when written in place
  int fd = -1;
  bool ownFd = false;      // to be closed at the end
  bool copyAtEnd = false;  // the old file's owner cannot be given to a new one: copy over it
  std::string buffer;      // bytes not yet written
  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // a file not finished is abandoned
};

Result<OutputFile> OpenOutput(const std::string& path);

Result<Done> WriteOutput(OutputFile& output, std::string_view bytes);

// Writes what is left, and puts the new file in the old one's place.
Result<Done> FinishOutput(OutputFile& output);

}  // namespace lumvar::preview
