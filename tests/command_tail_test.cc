#include <gtest/gtest.h>

#include <vector>

#include "platform/command_tail.h"

namespace lumvar {
namespace {

std::string Tail(std::vector<const char*> args) {
  args.insert(args.begin(), "lumvar");
  return FormCommandTail(static_cast<int>(args.size()), args.data());
}

TEST(FormCommandTailTest, QuotesEachTextArgumentWhenTheShellRemovedThem) {
  EXPECT_EQ(Tail({}), "");
  EXPECT_EQ(Tail({"HELLO", "/HP"}), "\"HELLO\" /HP");
  EXPECT_EQ(Tail({"/3", "A B", "/HP"}), "/3 \"A B\" /HP");
  EXPECT_EQ(Tail({"AB", "CD"}), "\"AB\" \"CD\"");
  EXPECT_EQ(Tail({""}), "\"\"");
  EXPECT_EQ(Tail({"1/2"}), "\"1/2\"");
}

TEST(FormCommandTailTest, PassesQuotesThroughWhenTheUserKeptThem) {
  EXPECT_EQ(Tail({"\"HELLO\" /HP"}), "\"HELLO\" /HP");
  EXPECT_EQ(Tail({"\"AB", "CD\"", "X"}), "\"AB CD\" X");
  EXPECT_EQ(Tail({"\""}), "\"");
}

}  // namespace
}  // namespace lumvar
