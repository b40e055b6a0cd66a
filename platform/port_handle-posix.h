// The state of each kind of printer while open, on Linux
// (platform/port_handle.h holds them).
#pragma once

#include <termios.h>

#include <cstdint>
#include <string_view>

#include "platform/printer_port.h"

namespace lumvar {

struct CupsJob;  // the open CUPS job, known to the spooler file only

// What a device is, for what the system can tell of its delivery.
enum class DeviceKind {
  kFile,      // a regular file: what it took is in the file
  kPipe,      // a FIFO or a pipe: its reader has what left the pipe
  kTerminal,  // what left the terminal's output queue was sent
  kOther,     // a port whose driver does not tell
};

// A device, a file, a FIFO or a terminal.
struct DeviceConnection {
  static constexpr PrinterKind kKind = PrinterKind::kDevice;
  int fd = -1;  // -1 once closed
  DeviceKind kind = DeviceKind::kOther;
  std::uint64_t taken = 0;
  bool closeFailed = false;  // closing reported an error: what the file holds is not known
  // A terminal used as the printer gets its settings back at the end.
  bool restoreTerminal = false;
  termios foundTerminal{};
};

// A network printer: the connection, and the lock held for the job.
struct NetworkConnection {
  static constexpr PrinterKind kKind = PrinterKind::kSocket;
  int fd = -1;
  int lock = -1;
  std::uint64_t taken = 0;
  bool shutDown = false;  // the end of the stream was sent: it counts in the send queue
};

// A job of the spooler.
struct SpoolerConnection {
  static constexpr PrinterKind kKind = PrinterKind::kSpooler;
  CupsJob* job = nullptr;  // while the document is open
  std::uint64_t taken = 0;
  // How the server answered the end of the document: it took the job
  // whole, it did not, or no answer could be read.
  enum class Answer { kNone, kAccepted, kRefused, kUnknown } answer = Answer::kNone;
};

// Bytes to a non-blocking descriptor, waiting while it is full; the
// time-out counts from the last byte taken, and taken grows by every byte
// the system took. 0 or the error number.
int WriteBytesToDescriptor(int fd, std::string_view bytes, double timeoutSeconds, std::uint64_t& taken);

// What each kind of printer is known to hold, and how it is ended after a
// failure (platform/printer_port.h).
PortDelivery DeliveryOf(const DeviceConnection& device);
PortDelivery DeliveryOf(const NetworkConnection& printer);
PortDelivery DeliveryOf(const SpoolerConnection& queue);
void AbortPort(DeviceConnection& device);
void AbortPort(NetworkConnection& printer);
void AbortPort(SpoolerConnection& queue);

}  // namespace lumvar
