#include "printer/line_fit.h"

#include <string>

#include "barcode/bar_string.h"
#include "printer/print_out.h"

namespace lumvar {
namespace {

// Longer texts never fit: the bar string alone outgrows the line.
constexpr std::size_t kLongestTried = 80;

}  // namespace

bool BarRowsStayWhole(const PrinterProfile& profile, std::size_t textLength, float positionCount) {
  const BarCode code = BuildBarString(std::string(textLength, '0'));
  std::string sent;
  PrinterChannel channel;
  channel.sink.open = [] { return 0; };
  channel.sink.write = [&sent](unsigned char byte) {
    sent.push_back(static_cast<char>(byte));
    return 0;
  };
  if (PrintBarCode(channel, profile, code.barString, code.codeText, positionCount)) return false;
  // The same lines without any line end of the fit or the wrap rule.
  const std::string b(static_cast<std::size_t>(BlankCount(positionCount)), ' ');
  std::string plain = "\r\n";
  plain.append(profile.reset).append("\r\n");
  plain.append(profile.condensed).append(b).append(profile.eightLpi).append(code.barString).append("\r\n");
  plain.append(b).append(code.barString).append(profile.sixLpi).append("\r\n");
  plain.append(b).append(profile.reset).append(code.codeText).append("\r\n");
  return sent == plain;
}

std::size_t MostCharactersOnOneLine(const PrinterProfile& profile, float positionCount) {
  std::size_t length = 0;
  while (length < kLongestTried && BarRowsStayWhole(profile, length + 1, positionCount)) ++length;
  return length;
}

}  // namespace lumvar
