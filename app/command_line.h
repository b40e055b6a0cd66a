// Reads the command tail into the job settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/job_settings.h"
#include "base/run_error.h"

namespace lumvar {

// Fewer than two double quotes: the usage text follows.
struct NoText {};

using CommandLineResult = std::variant<JobSettings, NoText, RunError>;
using NumberResult = std::variant<double, RunError>;

// --help or -h, --version or -V, as the whole info word (the only argument),
// ask about the program instead of printing. Any other use keeps its old
// meaning.
enum class InfoRequest { kNone, kHelp, kVersion };
InfoRequest ReadInfoRequest(std::string_view infoWord);

// A first word such as "--btach" that is none of the program's own words
// (--batch, --help, --version): the one that it begins, or else the nearest,
// counting a changed, missing, extra or swapped letter as one step. Nothing for any other word,
// which is a text as the original always read it.
std::optional<std::string_view> MistypedOption(std::string_view firstWord);

// Drops leading blanks, cuts at the first CR or NUL, upper-cases a to z.
std::string FetchCommandTail(std::string_view rawTail);

CommandLineResult ReadCommandLine(std::string_view tail);

// Returns a "Type mismatch" error from the number reading, if any.
std::optional<RunError> ReadOption(std::string_view value, JobSettings& settings);

}  // namespace lumvar
