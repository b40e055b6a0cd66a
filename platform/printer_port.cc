#include "platform/printer_port.h"

#include "base/run_error.h"
#include "platform/device_port.h"
#include "platform/network_printer.h"
#include "platform/spooler.h"

namespace lumvar {

int OpenPrinterPort(PrinterPort& port, const PrinterAddress& address, double timeoutSeconds) {
  port.kind = address.kind;
  port.timeoutSeconds = timeoutSeconds;
  switch (address.kind) {
    case PrinterKind::kSocket:
      if (!address.valid) return kDeviceUnavailable;
      return OpenNetworkPrinter(port, address.host, address.port);
    case PrinterKind::kSpooler: return OpenSpoolerQueue(port, address.destination);
    case PrinterKind::kDevice: break;
  }
  return OpenDevicePort(port, address.path);
}

int WritePrinterPort(PrinterPort& port, std::string_view bytes) {
  switch (port.kind) {
    case PrinterKind::kSpooler:
      for (const char c : bytes)
        if (const int error = WriteSpoolerQueue(port, static_cast<unsigned char>(c))) return error;
      return 0;
    case PrinterKind::kSocket: return WriteNetworkPrinter(port, bytes);
    case PrinterKind::kDevice: break;
  }
  return WriteDevicePort(port, bytes);
}

int FinishPrinterPort(PrinterPort& port) {
  switch (port.kind) {
    case PrinterKind::kSpooler: return FinishSpoolerQueue(port);
    case PrinterKind::kSocket: return FinishNetworkPrinter(port);
    case PrinterKind::kDevice: break;
  }
  return FinishDevicePort(port);
}

void ClosePrinterPort(PrinterPort& port) {
  switch (port.kind) {
    case PrinterKind::kSpooler: CloseSpoolerQueue(port); return;
    case PrinterKind::kSocket: CloseNetworkPrinter(port); return;
    case PrinterKind::kDevice: break;
  }
  CloseDevicePort(port);
}

}  // namespace lumvar
