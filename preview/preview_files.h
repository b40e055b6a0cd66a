// The preview's files: the stream it reads and the picture it writes.
#pragma once

#include <string>
#include <string_view>

#include "preview/failure.h"

namespace lumvar::preview {

// The whole stream; "-" is standard input.
Result<std::string> ReadStream(const std::string& path);

// Writes to a temporary file beside path, then renames it: a failed run
// leaves no partial file and keeps a file already there as it was. "-" is
// standard output.
Result<Done> ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace lumvar::preview
