// The state of each kind of printer while open, on Windows
// (platform/port_handle.h holds them).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/printer_port.h"

namespace lumvar {

struct SpoolJob;        // the open spooler job, known to the spooler file only
struct WinsockLibrary;  // Winsock, loaded by the network file

// The write under way and its bytes, which the system holds until it ends:
// a write that not even cancelling ended keeps them for the rest of the run.
struct PendingWrite {
  HANDLE done = nullptr;  // its event
  OVERLAPPED overlapped{};
  std::string bytes;
  bool stuck = false;
};

// A port, a pipe, a share or a file, written with overlapped writes.
struct DeviceConnection {
  static constexpr PrinterKind kKind = PrinterKind::kDevice;
  HANDLE file = INVALID_HANDLE_VALUE;
  PendingWrite* write = nullptr;
  DWORD fileType = FILE_TYPE_UNKNOWN;  // a pipe's reader confirms what it has taken
  PortDelivery account;
  bool flushStuck = false;  // a flush that not even the time-out ended
};

// A network printer.
struct NetworkConnection {
  static constexpr PrinterKind kKind = PrinterKind::kSocket;
  std::uintptr_t socket = ~std::uintptr_t{0};
  const WinsockLibrary* winsock = nullptr;
  std::string unsent;     // bytes not yet handed to the system
  HANDLE lock = nullptr;  // the printer's lock, held for the job
  PortDelivery account;
};

// A job of the spooler.
struct SpoolerConnection {
  static constexpr PrinterKind kKind = PrinterKind::kSpooler;
  SpoolJob* job = nullptr;  // until the port is closed
  PortDelivery account;
};

// What each kind of printer is known to hold, and how it is ended after a
// failure (platform/printer_port.h).
PortDelivery DeliveryOf(const DeviceConnection& device);
PortDelivery DeliveryOf(const NetworkConnection& printer);
PortDelivery DeliveryOf(const SpoolerConnection& queue);
void AbortPort(DeviceConnection& device);
void AbortPort(NetworkConnection& printer);
void AbortPort(SpoolerConnection& queue);

}  // namespace lumvar
