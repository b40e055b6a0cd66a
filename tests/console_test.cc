/*
 * Sends bytes 1 to 255 as one string through both TranslateToUtf8 and iconv and expects the same
 * UTF-8, skipping where iconv has no CP437.
 */
#include <iconv.h>

#include <gtest/gtest.h>

#include "base/code_page_437.h"
#include "tests/test_common.h"

namespace lumvar {
namespace {

// The screen translation against the C library's own code page 437 table.
TEST(ConsoleTest, TranslationMatchesIconv) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) LUMVAR_SKIP("the C library has no CP437 converter");
  // No UTF-8 character is longer than four bytes, so iconv cannot run out of room.
  std::string expected(all.size() * 4, '\0');
  char* in = all.data();
  char* out = expected.data();
  std::size_t inLeft = all.size(), outLeft = expected.size();
  ASSERT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
  iconv_close(cd);
  // iconv lowers outLeft as it writes; the unused rest is cut off here.
  expected.resize(expected.size() - outLeft);
  EXPECT_EQ(TranslateToUtf8(all), expected);
}

}  // namespace
}  // namespace lumvar
