// Reads the command tail into the job settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/job_settings.h"
#include "base/run_error.h"

namespace lumvar {

// The settings of the command line; none when it holds fewer than two
// double quotes: the usage text follows.
using CommandLineResult = Result<std::optional<JobSettings>>;

// --help or -h, --version or -V, as the whole info word (the only argument),
// ask about the program instead of printing. Any other use keeps its old
// meaning.
enum class InfoRequest { kNone, kHelp, kVersion };
InfoRequest ReadInfoRequest(std::string_view infoWord);

inline constexpr std::string_view kTallOption = "--tall";
inline constexpr std::string_view kCheckOption = "--check";

// The leading arguments that are lumvar's own words (--batch FILE, --tall,
// --check), in any order; the first other argument begins the original's
// command line.
struct LeadingWords {
  LabelStyle style;
  bool list = false;                    // --batch
  std::optional<std::string> listPath;  // the word after --batch, if any
  std::size_t listPathWord = 0;         // its place among the arguments
  std::size_t count = 0;                // the arguments that they take
};
LeadingWords ReadLeadingWords(const std::vector<std::string>& arguments);

// A first word such as "--btach" that is none of the program's own words
// (--batch, --tall, --check, --help, --version): the one that it begins, or else the nearest,
// counting a changed, missing, extra or swapped letter as one step. Nothing for any other word,
// which is a text as the original always read it.
std::optional<std::string_view> MistypedOption(std::string_view firstWord);

// Drops leading blanks, cuts at the first CR or NUL, upper-cases a to z.
std::string FetchCommandTail(std::string_view rawTail);

CommandLineResult ReadCommandLine(std::string_view tail);

// Fails with "Type mismatch" when the number cannot be read.
Result<> ReadOption(std::string_view value, JobSettings& settings);

}  // namespace lumvar
