// The bar code that the program builds, printed as an image and read back
// by an independent decoder (zbarimg).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "barcode/bar_string.h"
#include "barcode/bar_string_reader.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

constexpr int kPixelsPerModule = 3;
constexpr int kQuietModules = 20;
constexpr int kHeight = 80;

// Each module a column of pixels, black for a bar, with white quiet zones.
void WriteImage(const std::string& barString, const std::string& path) {
  std::vector<bool> modules(kQuietModules, false);
  for (const char c : barString) {
    const auto glyph = static_cast<unsigned char>(c);
    modules.push_back(glyph == kFullBlock || glyph == kLeftHalf);
    modules.push_back(glyph == kFullBlock || glyph == kRightHalf);
  }
  modules.insert(modules.end(), kQuietModules, false);
  std::string row;
  for (const bool bar : modules) row.append(kPixelsPerModule, bar ? '\0' : '\xFF');
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << row.size() << " " << kHeight << "\n255\n";
  for (int y = 0; y < kHeight; ++y) out << row;
}

bool HaveDecoder() { return std::system("command -v zbarimg >/dev/null 2>&1") == 0; }

// What zbarimg reads, or nullopt when it finds no bar code.
std::optional<std::string> Decode(const std::string& path) {
  const std::string command =
      "zbarimg --quiet --raw -Sdisable -Scode39.enable -Scode39.min-length=0 '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[256];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

TEST(ScanEndToEndTest, EveryCharacterScansBack) {
  if (!HaveDecoder()) LUMVAR_SKIP("zbarimg (Debian package zbar-tools) is not installed");
  // clang-format off
  const std::string texts[] = {
      "", "A", "AB", "ABC", "FEDRU", "0123456789", "ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", "-. $/+%",
      "HELLO WORLD", "A1-B2.C3 D4$E5/F6+G7%H8", "99", "W",
  };
  // clang-format on
  std::string covered;
  testing::TempDir dir;
  for (const std::string& text : texts) {
    SCOPED_TRACE("text \"" + text + "\"");
    covered += text;
    const std::string path = dir.File("code.pgm");
    WriteImage(BuildBarString(text).barString, path);
    const std::optional<std::string> decoded = Decode(path);
    ASSERT_TRUE(decoded.has_value()) << "no bar code found";
    EXPECT_EQ(*decoded, text);
  }
  for (const char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"))
    EXPECT_NE(covered.find(c), std::string::npos) << c;
}

// What the program says a symbol with characters that draw no bars reads
// as, the decoder reads too: the warnings of a list rest on it.
TEST(ScanEndToEndTest, TheReaderReadsWhatTheDecoderReads) {
  if (!HaveDecoder()) LUMVAR_SKIP("zbarimg (Debian package zbar-tools) is not installed");
  // clang-format off
  const std::string texts[] = {
      "A!B", "BIN_07", "A_", "X_Y", "_HELLO", "_A", "!A", "AB_C", "_X", "_9", "A__", "A__B", "A___B", "__A",
      "___A", "AB_", "_1", "_2", "_.", "_-", "A*B", "HELLO", "A\x01" "B", "_W_U", "_WX",
  };
  // clang-format on
  testing::TempDir dir;
  for (const std::string& text : texts) {
    SCOPED_TRACE("text \"" + text + "\"");
    const std::string path = dir.File("code.pgm");
    const std::string barString = BuildBarString(text).barString;
    WriteImage(barString, path);
    EXPECT_EQ(ReadBarString(barString), Decode(path));
  }
}

}  // namespace
}  // namespace lumvar
