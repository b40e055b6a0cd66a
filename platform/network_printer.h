// A network printer on a raw TCP connection (AppSocket, port 9100).
#pragma once

#include <string>
#include <string_view>

#include "platform/printer_port.h"

namespace lumvar {

struct NetworkConnection;  // its state while open

// Looks address.host up and connects to address.port, all within the
// port's time-out; each returns 0 or the error number of the failure.
int OpenNetworkPrinter(PrinterPort& port, const PrinterAddress& address);
int WriteToPort(NetworkConnection& printer, std::string_view bytes, double timeoutSeconds);
// Half-closes the connection and waits until the printer has taken it all;
// the time-out counts from the last progress.
int FinishPort(NetworkConnection& printer, double timeoutSeconds);
void ClosePort(NetworkConnection& printer);

#ifdef _WIN32
// The name of the lock that jobs to the printer at this address and port
// take turns at: one printer has one name, however it was reached.
std::string PrinterLockName(const struct sockaddr* address);
#endif

}  // namespace lumvar
