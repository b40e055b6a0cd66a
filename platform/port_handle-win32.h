// What the Windows printer port keeps for an open port, shared by the
// device, network and spooler files.
#pragma once

#include <windows.h>

#include <cstdint>

namespace lumvar {

struct SpoolJob;        // the open spooler job, known to the spooler file only
struct WinsockLibrary;  // Winsock, loaded by the network file

struct PortHandle {
  HANDLE file = INVALID_HANDLE_VALUE;  // a device or a file
  // A serial or parallel port gets its own time-outs back at the end.
  bool restoreTimeouts = false;
  COMMTIMEOUTS foundTimeouts{};
  std::uintptr_t socket = ~std::uintptr_t{0};  // a network printer
  const WinsockLibrary* winsock = nullptr;
  SpoolJob* spoolJob = nullptr;
};

}  // namespace lumvar
