// What the printer port keeps for an open port: the state of one kind of
// printer, each kind's own. A new kind is an alternative here, its state in
// the platform's header, and a file of its own.
#pragma once

#include <utility>
#include <variant>

#include "platform/printer_port.h"
#ifdef _WIN32
#include "platform/port_handle-win32.h"
#else
#include "platform/port_handle-posix.h"
#endif

namespace lumvar {

struct PortHandle {
  std::variant<DeviceConnection, NetworkConnection, SpoolerConnection> open;
};

// The port holds this connection until it is finished or closed.
template <typename Connection>
Connection& KeepOpen(PrinterPort& port, Connection connection) {
  port.handle = new PortHandle{std::move(connection)};
  return std::get<Connection>(port.handle->open);
}

}  // namespace lumvar
