// The list of labels that lumvar --batch reads: a file, or standard input.
#pragma once

#include <cstdio>
#include <string>

namespace lumvar {

// "-" is standard input. Both are read as bytes: the line ends are the
// list reader's own. Null when the file cannot be opened (errno tells why).
std::FILE* OpenListInput(const std::string& path);

// A regular file can be read twice: once to count the labels, once to
// print them.
bool ListInputIsRegularFile(std::FILE* input);

void CloseListInput(std::FILE* input);

}  // namespace lumvar
