// A raw job through the Windows print spooler. winspool.drv is loaded only
// when a printer: queue is used: importing it costs every start.
#include <windows.h>

#include <string>

#include "base/run_error.h"
#include "platform/port_handle-win32.h"
#include "platform/printer_port.h"
#include "platform/spooler.h"

namespace lumvar {

// clang-format off
#define LUMVAR_WINSPOOL_FUNCTIONS(X)                                                   \
  X(OpenPrinterA) X(ClosePrinter) X(GetDefaultPrinterA) X(StartDocPrinterA)           \
  X(StartPagePrinter) X(WritePrinter) X(EndPagePrinter) X(EndDocPrinter)
// clang-format on

struct SpoolJob {
#define LUMVAR_WINSPOOL_POINTER(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  LUMVAR_WINSPOOL_FUNCTIONS(LUMVAR_WINSPOOL_POINTER)
#undef LUMVAR_WINSPOOL_POINTER
  HANDLE printer = nullptr;
};

namespace {

char kJobTitle[] = "lumvar";
char kRawData[] = "RAW";

bool LoadWinspool(SpoolJob& job) {
  HMODULE library = LoadLibraryA("winspool.drv");
  if (!library) return false;
  bool complete = true;
#define LUMVAR_WINSPOOL_LOOKUP(name)                                                                       \
  job.name = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void*>(GetProcAddress(library, #name))); \
  complete = complete && job.name;
  LUMVAR_WINSPOOL_FUNCTIONS(LUMVAR_WINSPOOL_LOOKUP)
#undef LUMVAR_WINSPOOL_LOOKUP
  return complete;
}

int Failure(SpoolJob* job) {
  const int error = ErrorFromSystemError(GetLastError());
  if (job->printer) job->ClosePrinter(job->printer);
  delete job;
  return error;
}

}  // namespace

bool SpoolerSupported() { return true; }

int OpenSpoolerQueue(PrinterPort& port, const std::string& destination) {
  auto* job = new SpoolJob;
  if (!LoadWinspool(*job)) return Failure(job);
  std::string name = destination;
  if (name.empty()) {
    char found[512];
    DWORD size = sizeof found;
    if (!job->GetDefaultPrinterA(found, &size)) return Failure(job);
    name = found;
  }
  if (!job->OpenPrinterA(name.data(), &job->printer, nullptr)) return Failure(job);
  DOC_INFO_1A document{kJobTitle, nullptr, kRawData};
  if (job->StartDocPrinterA(job->printer, 1, reinterpret_cast<LPBYTE>(&document)) == 0) return Failure(job);
  job->StartPagePrinter(job->printer);
  port.handle = new PortHandle;
  port.handle->spoolJob = job;
  return 0;
}

int WriteSpoolerQueue(PrinterPort& port, unsigned char byte) {
  SpoolJob& job = *port.handle->spoolJob;
  DWORD written = 0;
  if (!job.WritePrinter(job.printer, &byte, 1, &written)) return ErrorFromSystemError(GetLastError());
  return written == 1 ? 0 : kDeviceTimeout;
}

// What was sent stays sent: the job is ended, never deleted.
int FinishSpoolerQueue(PrinterPort& port) {
  if (!port.handle) return 0;
  SpoolJob* job = port.handle->spoolJob;
  job->EndPagePrinter(job->printer);
  const int error = job->EndDocPrinter(job->printer) ? 0 : ErrorFromSystemError(GetLastError());
  job->ClosePrinter(job->printer);
  delete job;
  delete port.handle;
  port.handle = nullptr;
  return error;
}

void CloseSpoolerQueue(PrinterPort& port) { (void)FinishSpoolerQueue(port); }

}  // namespace lumvar
