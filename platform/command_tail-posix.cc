#include <algorithm>
#include <cstring>

#include "platform/command_tail.h"

namespace lumvar {

namespace {

bool IsOption(const char* argument) { return argument[0] == '/'; }

// The user kept quotes for the original's reading: the arguments stand as
// they are, joined by blanks.
std::string JoinAsTheyStand(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) tail.append(i > 1 ? " " : "").append(argv[i]);
  return tail;
}

// The shell removed the quotes and split the text at its blanks: the words
// become one quoted text again, standing where the first word stood, and
// the options keep their order around it.
std::string JoinWordsIntoOneText(int argc, const char* const* argv) {
  std::string text;
  bool anyWord = false;
  for (int i = 1; i < argc; ++i) {
    if (IsOption(argv[i])) continue;
    text.append(anyWord ? " " : "").append(argv[i]);
    anyWord = true;
  }
  std::string tail;
  bool textPlaced = false;
  for (int i = 1; i < argc; ++i) {
    if (IsOption(argv[i])) {
      tail.append(tail.empty() ? "" : " ").append(argv[i]);
    } else if (!textPlaced) {
      tail.append(tail.empty() ? "" : " ").append("\"").append(text).append("\"");
      textPlaced = true;
    }
  }
  return tail;
}

}  // namespace

std::string FormCommandTail(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strchr(argv[i], '"')) return JoinAsTheyStand(argc, argv);
  return JoinWordsIntoOneText(argc, argv);
}

std::string FormCommandTail(int argc, const char* const* argv, std::size_t leading) {
  const int skipped = static_cast<int>(std::min<std::size_t>(leading, argc > 1 ? argc - 1 : 0));
  // argv[skipped] stands where the program's name stood.
  return FormCommandTail(argc - skipped, argv + skipped);
}

std::vector<std::string> CommandWords(int argc, const char* const* argv) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::string InfoWord(int argc, const char* const* argv) { return argc == 2 ? argv[1] : std::string(); }

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) { return {argv, argv + argc}; }

}  // namespace lumvar
