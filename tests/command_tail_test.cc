#include <gtest/gtest.h>

#include <vector>

#include "platform/command_tail.h"

namespace lumvar {
namespace {

std::string Tail(std::vector<const char*> args) {
  args.insert(args.begin(), "lumvar");
  return FormCommandTail(static_cast<int>(args.size()), args.data());
}

// The shell took the quotes away and split the text into words: the words
// are one text again, where the first word stood.
TEST(FormCommandTailTest, JoinsTheWordsIntoOneTextWhenTheShellRemovedTheQuotes) {
  const std::pair<std::vector<const char*>, std::string> cases[] = {
      {{}, ""},
      {{"HELLO", "/HP"}, "\"HELLO\" /HP"},
      {{"/3", "A B", "/HP"}, "/3 \"A B\" /HP"},
      {{"bin", "07", "/HP"}, "\"bin 07\" /HP"},
      {{"/3", "bin", "07", "/HP"}, "/3 \"bin 07\" /HP"},
      {{"bin", "/3", "07"}, "\"bin 07\" /3"},
      {{"AB", "CD"}, "\"AB CD\""},
      {{""}, "\"\""},
      {{"1/2"}, "\"1/2\""},
      {{"/HP", "/5"}, "/HP /5"},
  };
  for (const auto& [args, tail] : cases) EXPECT_EQ(Tail(args), tail);
}

TEST(FormCommandTailTest, PassesQuotesThroughWhenTheUserKeptThem) {
  EXPECT_EQ(Tail({"\"HELLO\" /HP"}), "\"HELLO\" /HP");
  EXPECT_EQ(Tail({"\"AB", "CD\"", "X"}), "\"AB CD\" X");
  EXPECT_EQ(Tail({"\""}), "\"");
}

}  // namespace
}  // namespace lumvar
