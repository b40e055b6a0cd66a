// Helpers for tests on every platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace lumvar::testing {

// Bytes from a list of numbers, for writing expected streams.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The error report as the console shows it.
inline std::string Report(const std::string& text, const std::string& location) {
  return "\r\n" + text + " in module LUMVAR   at address " + location + "\r\n";
}

// Under CI=true a test may not skip: what it needs must be there.
inline bool SkippingIsRefused() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

}  // namespace lumvar::testing

// Skips the test with its reason, or fails it under CI=true.
#define LUMVAR_SKIP(reason)                                                                              \
  do {                                                                                                   \
    if (::lumvar::testing::SkippingIsRefused()) GTEST_FAIL() << "would skip, but CI=true: " << (reason); \
    GTEST_SKIP() << (reason);                                                                            \
  } while (0)
