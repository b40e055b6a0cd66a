// A raw job through the Windows print spooler. winspool.drv is loaded only
// when a printer: queue is used: importing it costs every start.
#include <windows.h>

#include <memory>
#include <string>

#include "base/run_error.h"
#include "platform/deadline-win32.h"
#include "platform/port_handle.h"
#include "platform/printer_port.h"
#include "platform/shared_library.h"
#include "platform/spooler.h"
#include "platform/wide_text-win32.h"

namespace lumvar {

// clang-format off
#define LUMVAR_WINSPOOL_FUNCTIONS(X)                                                   \
  X(OpenPrinterW) X(ClosePrinter) X(GetDefaultPrinterW) X(StartDocPrinterW)           \
  X(StartPagePrinter) X(WritePrinter) X(EndPagePrinter) X(EndDocPrinter) X(AbortPrinter)
// clang-format on

struct WinspoolLibrary {
  LUMVAR_WINSPOOL_FUNCTIONS(LUMVAR_FUNCTION_POINTER)
};

// A spooler that has stopped, or a share whose server has gone, may never
// answer: every call runs on a thread of its own, and one that outlasts the
// time-out is left with the job, which is then never touched again.
struct SpoolJob {
  WinspoolLibrary winspool;
  HANDLE printer = nullptr;
  bool documentOpen = false;  // StartDocPrinter, not yet ended or deleted
  double timeoutSeconds = 0;  // the port's, for closing
  bool stuck = false;
};

namespace {

wchar_t kJobTitle[] = L"lumvar";
wchar_t kRawData[] = L"RAW";

bool FindWinspoolFunctions(void* library, WinspoolLibrary& table) {
  bool found = true;
  LUMVAR_WINSPOOL_FUNCTIONS(LUMVAR_FIND_FUNCTION)
  return found;
}

// A call's answer: whether it went well, and the system's error if not.
struct Answer {
  bool ok = false;
  DWORD error = 0;
};

Answer AnswerOf(bool ok) { return {ok, ok ? DWORD{0} : GetLastError()}; }

// 0, or the error of a call that failed or did not end in time (the job is
// then stuck).
int CallWithin(SpoolJob& job, double timeoutSeconds, std::function<bool(SpoolJob&)> call) {
  if (job.stuck) return kDeviceTimeout;
  SpoolJob* shared = &job;
  const std::optional<Answer> answer =
      RunWithin<Answer>([shared, call = std::move(call)] { return AnswerOf(call(*shared)); }, [](Answer&) {},
                        DeadlineAfter(timeoutSeconds));
  if (!answer) {
    job.stuck = true;
    return kDeviceTimeout;
  }
  return answer->ok ? 0 : ErrorFromSystemError(answer->error);
}

// A stuck job stays as it is: the call that holds it may still use it.
void Forget(SpoolerConnection& queue) {
  SpoolJob* job = queue.job;
  queue.job = nullptr;
  if (!job->stuck && job->printer)
    (void)CallWithin(*job, job->timeoutSeconds, [](SpoolJob& j) { return j.winspool.ClosePrinter(j.printer) != 0; });
  if (!job->stuck) delete job;
}

int OpenJob(SpoolJob& job, const std::string& destination, double timeoutSeconds) {
  if (const int error = CallWithin(job, timeoutSeconds, [destination](SpoolJob& j) {
        std::wstring name = WideOf(destination);
        if (name.empty()) {
          wchar_t found[512];
          DWORD size = sizeof found / sizeof found[0];
          if (!j.winspool.GetDefaultPrinterW(found, &size)) return false;
          name = found;
        }
        HANDLE printer = nullptr;
        if (!j.winspool.OpenPrinterW(name.data(), &printer, nullptr)) return false;
        j.printer = printer;
        return true;
      }))
    return error;
  const int error = CallWithin(job, timeoutSeconds, [](SpoolJob& j) {
    DOC_INFO_1W document{kJobTitle, nullptr, kRawData};
    if (j.winspool.StartDocPrinterW(j.printer, 1, reinterpret_cast<LPBYTE>(&document)) == 0) return false;
    j.winspool.StartPagePrinter(j.printer);
    return true;
  });
  job.documentOpen = error == 0;
  return error;
}

}  // namespace

bool SpoolerSupported() { return true; }

int OpenSpoolerQueue(PrinterPort& port, const PrinterAddress& address) {
  auto* job = new SpoolJob;
  job->timeoutSeconds = port.timeoutSeconds;
  if (!LoadFunctions("winspool.drv", job->winspool, FindWinspoolFunctions)) {
    delete job;
    return kDeviceUnavailable;
  }
  SpoolerConnection queue{job, {}};
  if (const int error = OpenJob(*job, address.destination, port.timeoutSeconds)) {
    Forget(queue);
    return error;
  }
  // The spooler confirms the document whole at its end, or nothing of it.
  queue.account.acknowledged = true;
  queue.account.wholeJobOnly = true;
  KeepOpen(port, queue);
  return 0;
}

int WriteToPort(SpoolerConnection& queue, std::string_view bytes, double timeoutSeconds) {
  auto data = std::make_shared<std::string>(bytes);  // WritePrinter takes a buffer it may change
  auto written = std::make_shared<DWORD>(0);
  if (const int error = CallWithin(*queue.job, timeoutSeconds, [data, written](SpoolJob& j) {
        return j.winspool.WritePrinter(j.printer, data->data(), static_cast<DWORD>(data->size()), written.get()) != 0;
      }))
    return error;
  queue.account.taken += *written;
  return *written == data->size() ? 0 : kDeviceTimeout;
}

// Ends the document: the spooler takes it whole, or none of it counts. A
// failed end leaves the job for the account, until it is aborted or closed.
int FinishPort(SpoolerConnection& queue, double timeoutSeconds) {
  SpoolJob& job = *queue.job;
  job.documentOpen = false;
  const int error = CallWithin(job, timeoutSeconds, [](SpoolJob& j) {
    j.winspool.EndPagePrinter(j.printer);
    return j.winspool.EndDocPrinter(j.printer) != 0;
  });
  if (error != 0) return error;
  queue.account.delivered = queue.account.taken;
  Forget(queue);
  return 0;
}

// What was sent stays sent: the document is ended, never deleted.
void ClosePort(SpoolerConnection& queue) {
  if (!queue.job) return;
  if (queue.job->documentOpen) (void)FinishPort(queue, queue.job->timeoutSeconds);
  if (queue.job) Forget(queue);
}

PortDelivery DeliveryOf(const SpoolerConnection& queue) { return queue.account; }

// The document is deleted: a job is one document, and none of it prints.
void AbortPort(SpoolerConnection& queue) {
  if (!queue.job) return;
  if (queue.job->documentOpen) {
    queue.job->documentOpen = false;
    (void)CallWithin(*queue.job, queue.job->timeoutSeconds,
                     [](SpoolJob& j) { return j.winspool.AbortPrinter(j.printer) != 0; });
  }
  Forget(queue);
}

}  // namespace lumvar
