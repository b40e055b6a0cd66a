// A CUPS queue: one raw job whose bytes go to CUPS as they are produced.
//
// libcups is loaded only when a run prints to CUPS: linked in, it would
// bring some thirty libraries into every start of the program.
#include <cups/cups.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>

#include "app/run_error.h"
#include "platform/platform.h"

namespace lumvar {

// clang-format off
#define LUMVAR_CUPS_FUNCTIONS(X)                                                   \
  X(cupsServer) X(ippPort) X(cupsEncryption)                                       \
  X(httpConnect2) X(httpSetTimeout) X(httpClose) X(httpError)                      \
  X(cupsGetNamedDest) X(cupsFreeDests) X(cupsCreateJob) X(cupsStartDocument)       \
  X(cupsWriteRequestData) X(cupsFinishDocument) X(cupsCancelJob2) X(cupsLastError)
// clang-format on

struct CupsLibrary {
#define LUMVAR_CUPS_POINTER(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  LUMVAR_CUPS_FUNCTIONS(LUMVAR_CUPS_POINTER)
#undef LUMVAR_CUPS_POINTER
};

struct CupsJob {
  CupsLibrary cups;
  http_t* http = nullptr;
  std::string destination;  // the queue's own name
  int jobId = 0;            // while the job is kept, its one document is open
  bool timedOut = false;
};

namespace {

constexpr const char* kJobTitle = "lumvar";
constexpr const char* kCupsLibraryName = "libcups.so.2";

// The library stays loaded for the rest of the run.
bool LoadCupsLibrary(CupsLibrary& cups) {
  void* library = dlopen(kCupsLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  bool complete = true;
#define LUMVAR_CUPS_LOOKUP(name)                                          \
  cups.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  complete = complete && cups.name;
  LUMVAR_CUPS_FUNCTIONS(LUMVAR_CUPS_LOOKUP)
#undef LUMVAR_CUPS_LOOKUP
  return complete;
}

// Every wait for the server ends at the printer time-out.
int OnServerTimeout(http_t*, void* data) {
  static_cast<CupsJob*>(data)->timedOut = true;
  return 0;
}

int ErrorFromCupsStatus(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
    case IPP_STATUS_ERROR_CUPS_ACCOUNT_AUTHORIZATION_FAILED: return kPermissionDenied;
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return kDeviceUnavailable;
    default: return kDeviceIoError;
  }
}

int CupsFailure(const CupsJob& job) {
  if (job.timedOut) return kDeviceTimeout;
  const int error = job.http ? job.cups.httpError(job.http) : 0;
  if (error == EPIPE || error == ECONNRESET || error == ECONNREFUSED) return kDeviceUnavailable;
  return ErrorFromCupsStatus(job.cups.cupsLastError());
}

void ReleaseJob(CupsJob* job) {
  if (job->http) job->cups.httpClose(job->http);
  delete job;
}

// Finds the queue, creates the job and opens its one raw document.
int StartRawJob(CupsJob& job, const std::string& destination) {
  const std::size_t slash = destination.find('/');
  const std::string name = destination.substr(0, slash);
  const std::string instance = slash == std::string::npos ? "" : destination.substr(slash + 1);
  cups_dest_t* dest = job.cups.cupsGetNamedDest(job.http, name.empty() ? nullptr : name.c_str(),
                                                instance.empty() ? nullptr : instance.c_str());
  if (!dest) return job.timedOut ? kDeviceTimeout : kDeviceUnavailable;
  job.destination = dest->name;
  job.cups.cupsFreeDests(1, dest);
  job.jobId = job.cups.cupsCreateJob(job.http, job.destination.c_str(), kJobTitle, 0, nullptr);
  if (job.jobId == 0) return CupsFailure(job);
  if (job.cups.cupsStartDocument(job.http, job.destination.c_str(), job.jobId, kJobTitle, CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    const int error = CupsFailure(job);
    // Nothing was sent: a job without a document would only wait in the queue.
    job.cups.cupsCancelJob2(job.http, job.destination.c_str(), job.jobId, 0);
    return error;
  }
  return 0;
}

}  // namespace

bool CupsSupported() { return true; }

int OpenCupsPort(PrinterPort& port, const std::string& destination) {
  auto* job = new CupsJob;
  if (!LoadCupsLibrary(job->cups)) {
    ReleaseJob(job);
    return kDeviceUnavailable;
  }
  const int milliseconds = static_cast<int>(std::min(port.timeoutSeconds * 1000, 1e9));
  job->http = job->cups.httpConnect2(job->cups.cupsServer(), job->cups.ippPort(), nullptr, AF_UNSPEC,
                                     job->cups.cupsEncryption(), 1, milliseconds, nullptr);
  if (!job->http) {
    const int error = errno == ETIMEDOUT ? kDeviceTimeout : kDeviceUnavailable;
    ReleaseJob(job);
    return error;
  }
  job->cups.httpSetTimeout(job->http, port.timeoutSeconds, OnServerTimeout, job);
  if (const int error = StartRawJob(*job, destination)) {
    ReleaseJob(job);
    return error;
  }
  port.cupsJob = job;
  return 0;
}

int WriteCupsPort(PrinterPort& port, unsigned char byte) {
  const char data = static_cast<char>(byte);
  if (port.cupsJob->cups.cupsWriteRequestData(port.cupsJob->http, &data, 1) == HTTP_STATUS_CONTINUE) return 0;
  return CupsFailure(*port.cupsJob);
}

int FinishCupsPort(PrinterPort& port) {
  CupsJob* job = port.cupsJob;
  if (!job) return 0;
  const ipp_status_t status = job->cups.cupsFinishDocument(job->http, job->destination.c_str());
  const int error = status <= IPP_STATUS_OK_EVENTS_COMPLETE ? 0 : CupsFailure(*job);
  ReleaseJob(job);
  port.cupsJob = nullptr;
  return error;
}

// What was sent stays sent: the job is finished, never cancelled.
void CloseCupsPort(PrinterPort& port) { (void)FinishCupsPort(port); }

}  // namespace lumvar
