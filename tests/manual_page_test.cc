// The manual page as man shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/test_common.h"

namespace lumvar {
namespace {

std::string Rendered(const std::string& page) {
  const std::string command = "MANWIDTH=100 MANPAGER=cat man -l '" + page + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

TEST(ManualPageTest, ShowsTheReportAsTheProgramWritesIt) {
  if (std::system("command -v man > /dev/null 2>&1") != 0) LUMVAR_SKIP("man (Debian package man-db) is not installed");
  const std::string page = Rendered(LUMVAR_MANUAL_PAGE);
  ASSERT_NE(page.find("LUMVAR_PRINTER_TIMEOUT"), std::string::npos) << page;
  // The name field ends in two blanks, and " at address " begins with one.
  EXPECT_NE(page.find("Device unavailable in module LUMVAR   at address 0032:0002"), std::string::npos) << page;
  for (const char* option : {"--help", "--version", "--batch", "--tall", "--check"})
    EXPECT_NE(page.find(option), std::string::npos) << option;
  EXPECT_NE(page.find("lumvar " LUMVAR_VERSION), std::string::npos) << "the version, as the program tells it";
}

}  // namespace
}  // namespace lumvar
