// The account of a job and its abort, by the kind of printer.
#include <variant>

#include "platform/port_handle.h"
#include "platform/printer_port.h"

namespace lumvar {

PortDelivery DeliveryOfPrinterPort(const PrinterPort& port) {
  if (!port.handle) return {};
  return std::visit([](const auto& open) { return DeliveryOf(open); }, port.handle->open);
}

void AbortPrinterPort(PrinterPort& port) {
  if (!port.handle) return;
  std::visit([](auto& open) { AbortPort(open); }, port.handle->open);
  delete port.handle;
  port.handle = nullptr;
}

}  // namespace lumvar
