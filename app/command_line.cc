#include "app/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/label_list.h"

namespace lumvar {
namespace {

constexpr RunError kTypeMismatchError{kTypeMismatch, kBlockCommandLine, kStepReadNumber};

bool IsPassedOver(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit in base 8 or 16, or -1.
int DigitValue(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < base ? d : -1;
}

struct NumberScan {
  std::string_view value;
  std::size_t pos = 0;
  bool anyDigit = false;

  bool AtEnd() const { return pos >= value.size(); }
  char Peek() const { return value[pos]; }
  void PassOver() {
    while (!AtEnd() && IsPassedOver(Peek())) ++pos;
  }
};

// "&H" hexadecimal, "&O" or a bare "&" octal.
double ScanRadixNumber(NumberScan& scan) {
  ++scan.pos;  // the "&"
  int base = 8;
  if (!scan.AtEnd() && (scan.Peek() == 'H' || scan.Peek() == 'O')) {
    base = scan.Peek() == 'H' ? 16 : 8;
    ++scan.pos;
  }
  double result = 0;
  for (; !scan.AtEnd() && DigitValue(scan.Peek(), base) >= 0; ++scan.pos) {
    result = result * base + DigitValue(scan.Peek(), base);
    scan.anyDigit = true;
  }
  return result;
}

// Appends the digits at the scan position to out, passing over blanks.
void ScanDigits(NumberScan& scan, std::string& out, bool allowPoint) {
  for (scan.PassOver(); !scan.AtEnd(); scan.PassOver()) {
    const char c = scan.Peek();
    if (IsDecimalDigit(c)) {
      scan.anyDigit = true;
    } else if (c == '.' && allowPoint) {
      allowPoint = false;
    } else {
      break;
    }
    out.push_back(c);
    ++scan.pos;
  }
}

void ScanSign(NumberScan& scan, std::string& out) {
  scan.PassOver();
  if (!scan.AtEnd() && (scan.Peek() == '+' || scan.Peek() == '-')) out.push_back(scan.value[scan.pos++]);
}

double ScanDecimalNumber(NumberScan& scan) {
  std::string mantissa;
  ScanSign(scan, mantissa);
  ScanDigits(scan, mantissa, true);
  std::string exponent;
  scan.PassOver();
  if (!scan.AtEnd() && (scan.Peek() == 'E' || scan.Peek() == 'D')) {
    ++scan.pos;
    ScanSign(scan, exponent);
    ScanDigits(scan, exponent, false);
  }
  // Zeros alone, or no digit at all, give an unsigned 0 whatever the exponent.
  if (mantissa.find_first_of("123456789") == std::string::npos) return 0;
  // An exponent letter without digits stands for the exponent 0.
  const bool exponentDigits = exponent.find_first_of("0123456789") != std::string::npos;
  const std::string number = mantissa + (exponentDigits ? "e" + exponent : std::string());
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace

namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Edits from one word to the other, letters compared in either case; a swap
// of two neighbours is one edit.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  const std::size_t columns = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * columns);
  const auto at = [&d, columns](std::size_t i, std::size_t j) -> std::size_t& { return d[i * columns + j]; };
  for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = LowerCase(a[i - 1]) == LowerCase(b[j - 1]);
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (same ? 0 : 1)});
      if (i > 1 && j > 1 && LowerCase(a[i - 1]) == LowerCase(b[j - 2]) && LowerCase(a[i - 2]) == LowerCase(b[j - 1]))
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
    }
  }
  return at(a.size(), b.size());
}

}  // namespace

InfoRequest ReadInfoRequest(std::string_view infoWord) {
  if (infoWord == kHelpOption || infoWord == "-h") return InfoRequest::kHelp;
  if (infoWord == kVersionOption || infoWord == "-V") return InfoRequest::kVersion;
  return InfoRequest::kNone;
}

std::optional<std::string_view> MistypedOption(std::string_view firstWord) {
  // In this order: of words as near, the first is named.
  const std::string_view ownWords[] = {kListOption, kHelpOption, kVersionOption, kTallOption, kCheckOption};
  if (!firstWord.starts_with("--") || firstWord.size() == 2) return std::nullopt;
  if (std::find(std::begin(ownWords), std::end(ownWords), firstWord) != std::end(ownWords)) return std::nullopt;
  std::string_view nearest;
  std::size_t best = 0;
  for (const std::string_view word : ownWords) {
    // A shortened word, as getopt accepts, is nearest to what it begins.
    const bool shortened =
        firstWord.size() < word.size() && EditDistance(firstWord, word.substr(0, firstWord.size())) == 0;
    const std::size_t distance = shortened ? 0 : EditDistance(firstWord, word);
    if (nearest.empty() || distance < best) {
      nearest = word;
      best = distance;
    }
  }
  return nearest;
}

LeadingWords ReadLeadingWords(const std::vector<std::string>& arguments) {
  LeadingWords words;
  while (words.count < arguments.size()) {
    const std::string& word = arguments[words.count];
    if (word == kTallOption) {
      words.style.tall = true;
    } else if (word == kCheckOption) {
      words.style.check = true;
    } else if (word == kListOption && !words.list) {
      words.list = true;
      if (words.count + 1 < arguments.size()) {
        words.listPathWord = ++words.count;
        words.listPath = arguments[words.count];
      }
    } else {
      break;
    }
    ++words.count;
  }
  return words;
}

std::string FetchCommandTail(std::string_view rawTail) {
  const std::size_t start = rawTail.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string_view rest = rawTail.substr(start);
  rest = rest.substr(0, rest.find_first_of(std::string_view("\r\0", 2)));
  std::string tail(rest);
  for (char& c : tail)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return tail;
}

namespace {

// The number of an option value; "Type mismatch" when it has none.
Result<double> ReadNumber(std::string_view value) {
  NumberScan scan{value};
  scan.PassOver();
  const double result = !scan.AtEnd() && scan.Peek() == '&' ? ScanRadixNumber(scan) : ScanDecimalNumber(scan);
  if (!scan.AtEnd()) {
    const char suffix = scan.Peek();
    if ((suffix == '%' || suffix == '&') && !scan.anyDigit) return kTypeMismatchError;
  }
  return result;
}

}  // namespace

Result<> ReadOption(std::string_view value, JobSettings& settings) {
  const bool isHp = value == "HP";
  if (!isHp && settings.positionCount == 0) {
    const Result<double> number = ReadNumber(value);
    if (!number) return number.Failure();
    settings.positionCount = static_cast<float>(*number);
  }
  if (isHp) settings.hp = true;
  return {};
}

CommandLineResult ReadCommandLine(std::string_view tail) {
  JobSettings settings;
  int quotes = 0;  // only 0, 1 and "2 or more" matter
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i];
    if (c == '"' && quotes < 2) ++quotes;
    if (quotes == 1 && c != '"') settings.text.push_back(c);
    if (c == '/') {
      if (Result<> read = ReadOption(tail.substr(i + 1, 2), settings); !read) return read.Failure();
    }
  }
  if (quotes < 2) return std::optional<JobSettings>();
  return std::optional<JobSettings>(std::move(settings));
}

}  // namespace lumvar
