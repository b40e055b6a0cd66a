#include "platform/printer_port.h"

#include <iterator>
#include <variant>

#include "platform/device_port.h"
#include "platform/network_printer.h"
#include "platform/port_handle.h"
#include "platform/spooler.h"

namespace lumvar {
namespace {

// What opens each kind of printer, in the order of PrinterKind.
using Opener = int (*)(PrinterPort& port, const PrinterAddress& address);
constexpr Opener kOpeners[] = {OpenDevicePort, OpenNetworkPrinter, OpenSpoolerQueue};
static_assert(std::size(kOpeners) == std::variant_size_v<decltype(PortHandle::open)>,
              "every kind of printer has its opener");

void Forget(PrinterPort& port) {
  delete port.handle;
  port.handle = nullptr;
}

}  // namespace

int OpenPrinterPort(PrinterPort& port, const PrinterAddress& address, double timeoutSeconds) {
  port.timeoutSeconds = timeoutSeconds;
  return kOpeners[static_cast<std::size_t>(address.kind)](port, address);
}

int WritePrinterPort(PrinterPort& port, std::string_view bytes) {
  return std::visit([&](auto& open) { return WriteToPort(open, bytes, port.timeoutSeconds); }, port.handle->open);
}

int FinishPrinterPort(PrinterPort& port) {
  if (!port.handle) return 0;
  const int error = std::visit([&](auto& open) { return FinishPort(open, port.timeoutSeconds); }, port.handle->open);
  if (error == 0) Forget(port);  // else the port stays, for the account of the job
  return error;
}

void ClosePrinterPort(PrinterPort& port) {
  if (!port.handle) return;
  std::visit([](auto& open) { ClosePort(open); }, port.handle->open);
  Forget(port);
}

PortDelivery DeliveryOfPrinterPort(const PrinterPort& port) {
  if (!port.handle) return {};
  return std::visit([](const auto& open) { return DeliveryOf(open); }, port.handle->open);
}

void AbortPrinterPort(PrinterPort& port) {
  if (!port.handle) return;
  std::visit([](auto& open) { AbortPort(open); }, port.handle->open);
  Forget(port);
}

}  // namespace lumvar
