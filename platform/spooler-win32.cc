// A raw job through the Windows print spooler. winspool.drv is loaded only
// when a printer: queue is used: importing it costs every start.
#include <windows.h>

#include <string>

#include "base/run_error.h"
#include "platform/port_handle.h"
#include "platform/printer_port.h"
#include "platform/shared_library.h"
#include "platform/spooler.h"

namespace lumvar {

// clang-format off
#define LUMVAR_WINSPOOL_FUNCTIONS(X)                                                   \
  X(OpenPrinterA) X(ClosePrinter) X(GetDefaultPrinterA) X(StartDocPrinterA)           \
  X(StartPagePrinter) X(WritePrinter) X(EndPagePrinter) X(EndDocPrinter)
// clang-format on

struct WinspoolLibrary {
  LUMVAR_WINSPOOL_FUNCTIONS(LUMVAR_FUNCTION_POINTER)
};

struct SpoolJob {
  WinspoolLibrary winspool;
  HANDLE printer = nullptr;
};

namespace {

char kJobTitle[] = "lumvar";
char kRawData[] = "RAW";

bool FindWinspoolFunctions(void* library, WinspoolLibrary& table) {
  bool found = true;
  LUMVAR_WINSPOOL_FUNCTIONS(LUMVAR_FIND_FUNCTION)
  return found;
}

int Failure(SpoolJob* job) {
  const int error = ErrorFromSystemError(GetLastError());
  if (job->printer) job->winspool.ClosePrinter(job->printer);
  delete job;
  return error;
}

}  // namespace

bool SpoolerSupported() { return true; }

int OpenSpoolerQueue(PrinterPort& port, const PrinterAddress& address) {
  auto* job = new SpoolJob;
  const WinspoolLibrary& winspool = job->winspool;
  if (!LoadFunctions("winspool.drv", job->winspool, FindWinspoolFunctions)) return Failure(job);
  std::string name = address.destination;
  if (name.empty()) {
    char found[512];
    DWORD size = sizeof found;
    if (!winspool.GetDefaultPrinterA(found, &size)) return Failure(job);
    name = found;
  }
  if (!winspool.OpenPrinterA(name.data(), &job->printer, nullptr)) return Failure(job);
  DOC_INFO_1A document{kJobTitle, nullptr, kRawData};
  if (winspool.StartDocPrinterA(job->printer, 1, reinterpret_cast<LPBYTE>(&document)) == 0) return Failure(job);
  winspool.StartPagePrinter(job->printer);
  KeepOpen(port, SpoolerConnection{job});
  return 0;
}

int WriteToPort(SpoolerConnection& queue, std::string_view bytes, double) {
  SpoolJob& job = *queue.job;
  std::string data(bytes);  // WritePrinter takes a buffer it may change
  DWORD written = 0;
  if (!job.winspool.WritePrinter(job.printer, data.data(), static_cast<DWORD>(data.size()), &written))
    return ErrorFromSystemError(GetLastError());
  return written == data.size() ? 0 : kDeviceTimeout;
}

// What was sent stays sent: the job is ended, never deleted.
int FinishPort(SpoolerConnection& queue, double) {
  SpoolJob* job = queue.job;
  job->winspool.EndPagePrinter(job->printer);
  const int error = job->winspool.EndDocPrinter(job->printer) ? 0 : ErrorFromSystemError(GetLastError());
  job->winspool.ClosePrinter(job->printer);
  delete job;
  queue.job = nullptr;
  return error;
}

void ClosePort(SpoolerConnection& queue) { (void)FinishPort(queue, 0); }

}  // namespace lumvar
