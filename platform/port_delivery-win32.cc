// The job's account on Windows: each kind of printer keeps the port's
// account up to date as it goes, so that it is still there once a failed
// end has closed the port.
#include <variant>

#include "platform/port_handle.h"
#include "platform/printer_port.h"

namespace lumvar {

PortDelivery DeliveryOfPrinterPort(const PrinterPort& port) { return port.account; }

void AbortPrinterPort(PrinterPort& port) {
  if (!port.handle) return;
  std::visit([](auto& open) { AbortPort(open); }, port.handle->open);
  delete port.handle;
  port.handle = nullptr;
}

}  // namespace lumvar
