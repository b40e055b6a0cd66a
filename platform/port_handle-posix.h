// What the Linux printer port keeps for an open port, shared by the device,
// network and spooler files.
#pragma once

#include <termios.h>

#include <string_view>

namespace lumvar {

struct CupsJob;  // the open CUPS job, known to the spooler file only

struct PortHandle {
  int fd = -1;    // device, file or network connection
  int lock = -1;  // a network printer's lock, held for the job
  // A terminal used as the printer gets its settings back at the end.
  bool restoreTerminal = false;
  termios foundTerminal{};
  CupsJob* cupsJob = nullptr;
};

// Bytes to a non-blocking descriptor, waiting while it is full; the
// time-out counts from the last byte taken. 0 or the error number.
int WriteBytesToDescriptor(int fd, std::string_view bytes, double timeoutSeconds);

}  // namespace lumvar
