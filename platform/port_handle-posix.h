// What the Linux printer port keeps for an open port: the state of one kind
// of printer. A new kind is an alternative here and a file of its own.
#pragma once

#include <termios.h>

#include <string_view>
#include <utility>
#include <variant>

#include "platform/printer_port.h"

namespace lumvar {

struct CupsJob;  // the open CUPS job, known to the spooler file only

// A device, a file, a FIFO or a terminal.
struct DeviceConnection {
  int fd = -1;
  // A terminal used as the printer gets its settings back at the end.
  bool restoreTerminal = false;
  termios foundTerminal{};
};

// A network printer: the connection, and the lock held for the job.
struct NetworkConnection {
  int fd = -1;
  int lock = -1;
};

// A job of the spooler.
struct SpoolerConnection {
  CupsJob* job = nullptr;
};

struct PortHandle {
  std::variant<DeviceConnection, NetworkConnection, SpoolerConnection> open;
};

// The port holds this connection until it is finished or closed.
template <typename Connection>
Connection& KeepOpen(PrinterPort& port, Connection connection) {
  port.handle = new PortHandle{std::move(connection)};
  return std::get<Connection>(port.handle->open);
}

// Bytes to a non-blocking descriptor, waiting while it is full; the
// time-out counts from the last byte taken. 0 or the error number.
int WriteBytesToDescriptor(int fd, std::string_view bytes, double timeoutSeconds);

}  // namespace lumvar
