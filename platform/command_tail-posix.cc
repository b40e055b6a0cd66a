#include <cstring>

#include "platform/command_tail.h"

namespace lumvar {

std::string FormCommandTail(int argc, const char* const* argv) {
  bool quotesPassedThrough = false;
  for (int i = 1; i < argc; ++i)
    if (std::strchr(argv[i], '"')) quotesPassedThrough = true;
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail.push_back(' ');
    const bool quote = !quotesPassedThrough && argv[i][0] != '/';
    if (quote) tail.push_back('"');
    tail.append(argv[i]);
    if (quote) tail.push_back('"');
  }
  return tail;
}

std::string InfoWord(int argc, const char* const* argv) { return argc == 2 ? argv[1] : std::string(); }

}  // namespace lumvar
