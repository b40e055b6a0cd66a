// The connection to the printer: a device or file, a network printer or a
// spooler queue, by what LUMVAR_PRINTER names. Each kind of printer is a
// file of its own (device_port, network_printer, spooler), with its state
// while open one alternative of the platform's PortHandle.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/printer_address.h"
#include "base/run_error.h"

namespace lumvar {

struct PortHandle;  // the open port: its kind's own state (port_handle-*.h)

struct PrinterPort {
  double timeoutSeconds = kDefaultTimeoutSeconds;
  PortHandle* handle = nullptr;  // while open
};

// The printer when LUMVAR_PRINTER is unset or empty.
const char* DefaultPrinterName();

// Each fails with the printer error of its step (opening, writing,
// finishing).
Result<> OpenPrinterPort(PrinterPort& port, const PrinterAddress& address, double timeoutSeconds);
// Writes every byte, in order: a label at a time. The time-out counts from
// the last progress.
Result<> WritePrinterPort(PrinterPort& port, std::string_view bytes);
// The end of a job that went well: makes sure the printer has taken every
// byte, or reports why not. The port is closed when it went well; after a
// failure it stays open for DeliveryOfPrinterPort, until it is aborted or
// closed.
Result<> FinishPrinterPort(PrinterPort& port);
// Lets go of the port without waiting; what was sent stays sent.
void ClosePrinterPort(PrinterPort& port);

// What the printer's side is known to hold of the job so far.
struct PortDelivery {
  std::uint64_t taken = 0;    // bytes the system took from lumvar
  bool acknowledged = false;  // true: `delivered` is what the printer's side confirmed; false: the system cannot
                              // tell, `delivered` is only what it took
  std::uint64_t delivered = 0;
  // The printer's side reset the connection: it may also have lost what it
  // had confirmed but not yet printed.
  bool reset = false;
  // The printer takes the job whole or not at all (a spooler's document):
  // until it has accepted it, nothing is delivered.
  bool wholeJobOnly = false;
};
PortDelivery DeliveryOfPrinterPort(const PrinterPort& port);
// After a failure: nothing more may reach the printer (a socket is reset
// rather than let the system deliver its queue), then the port is closed.
void AbortPrinterPort(PrinterPort& port);

// How the system's answers sort into the printer errors: the error number
// that each kind of printer answers with, 0 when it went well.
#ifdef _WIN32
int ErrorFromSystemError(unsigned long code);  // GetLastError, Winsock's too
#else
int ErrorFromOpenErrno(int error);
int ErrorFromWriteErrno(int error);
// A parallel port's status (LPGETSTATUS) after an I/O error.
int ErrorFromParallelStatus(int status);
#endif

}  // namespace lumvar
