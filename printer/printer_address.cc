/*
 * Sorts a printer name by its prefix into a socket address, a CUPS destination or a plain path.
 * Only the socket form is taken apart and checked, and its outcome goes into the valid flag.
 */
#include "printer/printer_address.h"

#include <algorithm>

namespace lumvar {
namespace {

bool IsPortNumber(std::string_view text) {
  // Five digits at most keep std::stoi within int; 99999 gets through here and fails the range
  // check below.
  if (text.empty() || text.size() > 5) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const int value = std::stoi(std::string(text));
  return value >= 1 && value <= 65535;
}

// Splits HOST[:PORT]; false when either part cannot be used.
bool ReadHostAndPort(std::string_view rest, PrinterAddress& address) {
  std::string_view host = rest;
  std::string_view port = kDefaultSocketPort;
  // Brackets let the host itself hold colons: "[::1]:9100" gives host "::1" and port "9100".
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
    // The first colon splits, so an IPv6 host without brackets leaves colons in the port and is
    // refused.
    host = rest.substr(0, colon);
    // A trailing colon gives an empty port, which is refused rather than defaulted.
    port = rest.substr(colon + 1);
  }
  // A path, a query or a user name would make it some other kind of address.
  if (host.empty() || host.find_first_of("/?#@ ") != std::string_view::npos) return false;
  if (!IsPortNumber(port)) return false;
  // Stored only after both checks, so a refused address keeps its host and port as they were.
  address.host = host;
  address.port = port;
  return true;
}

}  // namespace

PrinterAddress ParsePrinterAddress(std::string_view name) {
  PrinterAddress address;
  if (name.starts_with(kSocketScheme)) {
    address.kind = PrinterKind::kSocket;
    address.valid = ReadHostAndPort(name.substr(kSocketScheme.size()), address);
  } else if (name.starts_with(kCupsScheme)) {
    address.kind = PrinterKind::kCups;
    address.destination = name.substr(kCupsScheme.size());
  } else {
    address.path = name;
  }
  return address;
}

}  // namespace lumvar
