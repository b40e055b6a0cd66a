// The preview's files: the stream it reads and the picture it writes.
#pragma once

#include <string>
#include <string_view>

namespace lumvar::preview {

// The whole stream; "-" is standard input. An error text in error.
std::string ReadStream(const std::string& path, std::string& error);

// Writes to a temporary file beside path, then renames it: a failed run
// leaves no partial file and keeps a file already there as it was. "-" is
// standard output. Returns an error text, or empty.
std::string ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace lumvar::preview
