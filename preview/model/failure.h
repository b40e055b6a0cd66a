// How every step of the preview fails: with one line that tells the user why.
#pragma once

#include <string>
#include <variant>

namespace lumvar::preview {

struct Failure {
  std::string message;
};

// What a step makes, or why it could not.
template <typename T>
using Result = std::variant<T, Failure>;

// What a step that makes nothing but its effect makes.
struct Done {};

// The failure of a run that ran out of memory, wherever it did.
inline constexpr char kOutOfMemory[] = "out of memory: the stream draws more than this machine can hold";

}  // namespace lumvar::preview
