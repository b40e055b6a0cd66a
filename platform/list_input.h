// The list of labels that lumvar --batch reads: a file, or standard input.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/run_error.h"

namespace lumvar {

// "-" is standard input. Both are read as bytes: the line ends are the
// list reader's own. Fails with the system's error number (errno) when the
// file cannot be opened.
Result<std::FILE*, int> OpenListInput(const std::string& path);

// A regular file can be read twice: once to count the labels, once to
// print them.
bool ListInputIsRegularFile(std::FILE* input);

// Where the next byte of the input comes from, as an offset in the file:
// standard input starts where the caller left it, not at 0.
std::optional<long long> ListInputOffset(std::FILE* input);
// Fails with the system's error number.
Result<Done, int> SeekListInput(std::FILE* input, long long offset);

// Whether the input is the regular file that path names (the same file
// under any name: device and inode, or the volume and file id).
bool ListInputIsFile(std::FILE* input, const std::string& path);

void CloseListInput(std::FILE* input);

// A line of a list whose encoding no byte-order mark tells, as UTF-8, when
// the system has a code page of its own for text files: Windows' ANSI code
// page. None elsewhere: there a list is in the locale's character set, as
// the arguments are.
std::optional<std::string> Utf8OfAnsiLine(std::string_view line);

}  // namespace lumvar
