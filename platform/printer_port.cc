#include "platform/printer_port.h"

#include <cstddef>
#include <iterator>
#include <utility>
#include <variant>

#include "platform/device_port.h"
#include "platform/network_printer.h"
#include "platform/port_handle.h"
#include "platform/spooler.h"

namespace lumvar {
namespace {

// What opens each kind of printer, in the order of PrinterKind.
struct KindOpener {
  PrinterKind kind;
  int (*open)(PrinterPort& port, const PrinterAddress& address);
};
constexpr KindOpener kOpeners[] = {
    {PrinterKind::kDevice, OpenDevicePort},
    {PrinterKind::kSocket, OpenNetworkPrinter},
    {PrinterKind::kSpooler, OpenSpoolerQueue},
};

// The opener and the connection at each place are those of the kind of
// that number: a kind, its opener and its state cannot be mixed up.
using OpenConnection = decltype(PortHandle::open);
template <std::size_t... place>
constexpr bool KindsInOrder(std::index_sequence<place...>) {
  return ((static_cast<std::size_t>(kOpeners[place].kind) == place &&
           std::variant_alternative_t<place, OpenConnection>::kKind == kOpeners[place].kind) &&
          ...);
}
static_assert(std::size(kOpeners) == std::variant_size_v<OpenConnection>, "every kind of printer has its opener");
static_assert(KindsInOrder(std::make_index_sequence<std::size(kOpeners)>()),
              "the openers and the connections are in the order of PrinterKind");

// A kind's answer, 0 or an error number, as the failure of that step.
Result<> AnswerOf(int errorNumber, ErrorStep step) {
  if (errorNumber == 0) return {};
  return RunError{errorNumber, kBlockPrintOut, step};
}

void Forget(PrinterPort& port) {
  delete port.handle;
  port.handle = nullptr;
}

}  // namespace

Result<> OpenPrinterPort(PrinterPort& port, const PrinterAddress& address, double timeoutSeconds) {
  port.timeoutSeconds = timeoutSeconds;
  return AnswerOf(kOpeners[static_cast<std::size_t>(address.kind)].open(port, address), kStepOpenPrinter);
}

Result<> WritePrinterPort(PrinterPort& port, std::string_view bytes) {
  return AnswerOf(
      std::visit([&](auto& open) { return WriteToPort(open, bytes, port.timeoutSeconds); }, port.handle->open),
      kStepWritePrinter);
}

Result<> FinishPrinterPort(PrinterPort& port) {
  if (!port.handle) return {};
  const int error = std::visit([&](auto& open) { return FinishPort(open, port.timeoutSeconds); }, port.handle->open);
  if (error == 0) Forget(port);  // else the port stays, for the account of the job
  return AnswerOf(error, kStepFinishPrinter);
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
