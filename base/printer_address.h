// What LUMVAR_PRINTER names: a device or file, a network printer or a CUPS
// queue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumvar {

enum class PrinterKind { kDevice, kSocket, kSpooler };

struct PrinterAddress {
  PrinterKind kind = PrinterKind::kDevice;
  bool valid = true;        // false: a socket:// name that cannot be read
  std::string path;         // kDevice
  std::string host;         // kSocket: a name or an address, without brackets
  std::string port;         // kSocket: decimal, 9100 unless given
  std::string destination;  // kSpooler: empty for the default destination
};

inline constexpr std::string_view kSocketScheme = "socket://";
// A queue of the system's spooler.
#ifdef _WIN32
inline constexpr std::string_view kSpoolerScheme = "printer:";
#else
inline constexpr std::string_view kSpoolerScheme = "cups:";
#endif
inline constexpr std::string_view kDefaultSocketPort = "9100";

// socket://HOST[:PORT] with HOST a name, an IPv4 address or [IPv6];
// cups:DEST or cups: alone (printer:NAME on Windows); anything else is a
// path.
PrinterAddress ParsePrinterAddress(std::string_view name);

inline constexpr double kDefaultTimeoutSeconds = 30;

// LUMVAR_PRINTER_TIMEOUT: a positive decimal number of seconds, blanks and
// tabs allowed around it; nothing for anything else.
std::optional<double> ReadTimeoutSetting(std::string_view text);

// A setting of blanks and tabs alone counts as unset.
bool IsBlankSetting(std::string_view text);

}  // namespace lumvar
