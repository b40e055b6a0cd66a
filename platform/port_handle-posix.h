// The state of each kind of printer while open, on Linux
// (platform/port_handle.h holds them).
#pragma once

#include <termios.h>

#include <string_view>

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

// Bytes to a non-blocking descriptor, waiting while it is full; the
// time-out counts from the last byte taken. 0 or the error number.
int WriteBytesToDescriptor(int fd, std::string_view bytes, double timeoutSeconds);

}  // namespace lumvar
