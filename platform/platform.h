// The operating system's side of the program: the command tail, the
// console, the keyboard and the printer port. Each *-posix.cc file holds one
// of them for Linux.
#pragma once

#include <string>
#include <string_view>

#include "printer/printer_address.h"

namespace lumvar {

// --- Command tail (command_tail-posix.cc) ---

// The shell has already removed the user's double quotes; this puts them
// back around each argument that is not an option, unless some argument
// still holds one, and joins the arguments with single blanks.
std::string FormCommandTail(int argc, const char* const* argv);

// --- Console (console-posix.cc) ---

struct ConsoleState {
  bool inputIsConsole = false;   // standard input is a terminal
  bool outputIsConsole = false;  // standard output is a terminal
  bool screenIsUtf8 = false;     // ... whose character set is UTF-8
};

ConsoleState ProbeConsole();

// Writes code page 437 bytes to standard output, as UTF-8 on a UTF-8 screen.
void WriteConsole(const ConsoleState& console, std::string_view text);

// Each byte 128 to 255 as its Unicode character in UTF-8; others unchanged.
std::string TranslateToUtf8(std::string_view cp437);

// --- Keyboard (keyboard-posix.cc) ---

// Pauses briefly, discards keys already typed and waits for one key without
// echo. The terminal is left as it was found, also after SIGHUP or SIGTERM.
void WaitForKeyPress();

// --- Printer port (printer_port-posix.cc, socket_port-posix.cc, cups_port-*.cc) ---

struct CupsJob;  // the open CUPS job, known to the CUPS port only

struct PrinterPort {
  PrinterKind kind = PrinterKind::kDevice;
  int fd = -1;  // device, file or network connection
  double timeoutSeconds = 30;
  CupsJob* cupsJob = nullptr;
};

// LUMVAR_PRINTER, or /dev/lp0 when unset or empty.
const char* PrinterPath();

// LUMVAR_PRINTER_TIMEOUT when it is a positive number, else 30 seconds.
double PrinterTimeout();

// Each returns 0 or the error number of the failure.
int OpenPrinterPort(PrinterPort& port, const char* name, double timeoutSeconds);
int WritePrinterPort(PrinterPort& port, unsigned char byte);
// The end of a job that went well: makes sure the printer has taken every
// byte, or reports why not. The port is closed afterwards.
int FinishPrinterPort(PrinterPort& port);
// Lets go of the port without waiting; what was sent stays sent.
void ClosePrinterPort(PrinterPort& port);

// A raw TCP connection to HOST:PORT, opened within the time-out.
int OpenSocketPort(PrinterPort& port, const std::string& host, const std::string& service);
// Half-closes the connection and waits until the printer has taken it all.
int FinishSocketPort(PrinterPort& port);
void CloseSocketPort(PrinterPort& port);

// A raw job on a CUPS destination; an empty name is the default destination.
// Without CUPS support every open answers "Device unavailable".
bool CupsSupported();
int OpenCupsPort(PrinterPort& port, const std::string& destination);
int WriteCupsPort(PrinterPort& port, unsigned char byte);
int FinishCupsPort(PrinterPort& port);
void CloseCupsPort(PrinterPort& port);

// How the system's answers sort into the printer errors.
int ErrorFromOpenErrno(int error);
int ErrorFromWriteErrno(int error);
// A parallel port's status (LPGETSTATUS) after an I/O error.
int ErrorFromParallelStatus(int status);

}  // namespace lumvar
