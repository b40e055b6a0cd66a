// The preview's files: the stream it reads and the picture it writes.
#pragma once

#include <functional>
#include <string>

#include "preview/byte_sink.h"
#include "preview/failure.h"

namespace lumvar::preview {

// The whole stream; "-" is standard input.
Result<std::string> ReadStream(const std::string& path);

// What writes a file's bytes, a piece at a time, into the sink it is given.
using FileWriter = std::function<Result<Done>(const ByteSink& sink)>;

// Writes what write makes to a temporary file beside path, then renames it:
// a failed run leaves no partial file and keeps a file already there as it
// was. "-" is standard output. Nothing is opened before the first byte.
Result<Done> ReplaceFile(const std::string& path, const FileWriter& write);

}  // namespace lumvar::preview
