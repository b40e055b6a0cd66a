// What LUMVAR_PRINTER names: a device or file, a network printer or a CUPS
// queue.
#pragma once

#include <string>
#include <string_view>

namespace lumvar {

enum class PrinterKind { kDevice, kSocket, kCups };

struct PrinterAddress {
  PrinterKind kind = PrinterKind::kDevice;
  bool valid = true;        // false: a socket:// name that cannot be read
  std::string path;         // kDevice
  std::string host;         // kSocket: a name or an address, without brackets
  std::string port;         // kSocket: decimal, 9100 unless given
  std::string destination;  // kCups: empty for the default destination
};

inline constexpr std::string_view kSocketScheme = "socket://";
inline constexpr std::string_view kCupsScheme = "cups:";
inline constexpr std::string_view kDefaultSocketPort = "9100";

// socket://HOST[:PORT] with HOST a name, an IPv4 address or [IPv6];
// cups:DEST or cups: alone; anything else is a path.
PrinterAddress ParsePrinterAddress(std::string_view name);

}  // namespace lumvar
