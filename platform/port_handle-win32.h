// What the Windows printer port keeps for an open port, shared by the
// device, network and spooler files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace lumvar {

struct SpoolJob;        // the open spooler job, known to the spooler file only
struct WinsockLibrary;  // Winsock, loaded by the network file

struct PortHandle {
  HANDLE file = INVALID_HANDLE_VALUE;  // a device, a pipe or a file, for overlapped writes
  HANDLE written = nullptr;            // the event of the write under way
  // The write under way and its bytes, which the system holds until it ends.
  OVERLAPPED write{};
  std::string pending;
  bool writeStuck = false;                     // not even cancelling ended it
  std::uintptr_t socket = ~std::uintptr_t{0};  // a network printer
  const WinsockLibrary* winsock = nullptr;
  std::string unsent;  // its bytes not yet handed to the system
  SpoolJob* spoolJob = nullptr;
};

}  // namespace lumvar
