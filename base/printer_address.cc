#include "base/printer_address.h"

#include <algorithm>
#include <cstdlib>

namespace lumvar {
namespace {

bool IsPortNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const int value = std::stoi(std::string(text));
  return value >= 1 && value <= 65535;
}

// Splits HOST[:PORT]; false when either part cannot be used.
bool ReadHostAndPort(std::string_view rest, PrinterAddress& address) {
  std::string_view host = rest;
  std::string_view port = kDefaultSocketPort;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return false;
    host = rest.substr(1, close - 1);
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return false;
      port = after.substr(1);
    }
  } else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  // A path, a query or a user name would make it some other kind of address.
  if (host.empty() || host.find_first_of("/?#@ ") != std::string_view::npos) return false;
  if (!IsPortNumber(port)) return false;
  address.host = host;
  address.port = port;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kBlanks = " \t";

}  // namespace

PrinterAddress ParsePrinterAddress(std::string_view name) {
  PrinterAddress address;
  if (name.starts_with(kSocketScheme)) {
    address.kind = PrinterKind::kSocket;
    address.valid = ReadHostAndPort(name.substr(kSocketScheme.size()), address);
  } else if (name.starts_with(kSpoolerScheme)) {
    address.kind = PrinterKind::kSpooler;
    address.destination = name.substr(kSpoolerScheme.size());
  } else {
    address.path = name;
  }
  return address;
}

bool IsBlankSetting(std::string_view text) { return text.find_first_not_of(kBlanks) == std::string_view::npos; }

std::optional<double> ReadTimeoutSetting(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
  // Digits with at most one point: no sign, no exponent, no hexadecimal.
  bool digit = false, point = false;
  for (const char c : text) {
    if (IsDigit(c)) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  const double seconds = std::strtod(std::string(text).c_str(), nullptr);
  if (!(seconds > 0)) return std::nullopt;
  return seconds;
}

}  // namespace lumvar
