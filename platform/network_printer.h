// A network printer on a raw TCP connection (AppSocket, port 9100).
#pragma once

#include <string>
#include <string_view>

#include "platform/printer_port.h"

namespace lumvar {

// Looks HOST up and connects to PORT, all within the port's time-out.
int OpenNetworkPrinter(PrinterPort& port, const std::string& host, const std::string& service);
int WriteNetworkPrinter(PrinterPort& port, std::string_view bytes);
// Half-closes the connection and waits until the printer has taken it all;
// the time-out counts from the last progress.
int FinishNetworkPrinter(PrinterPort& port);
void CloseNetworkPrinter(PrinterPort& port);

}  // namespace lumvar
