// A CUPS queue: one raw job whose bytes go to CUPS as they are produced.
// Every request goes over the one connection opened here, so that the
// printer time-out bounds every wait for the server.
//
// libcups is loaded only when a run prints to CUPS: linked in, it would
// bring some thirty libraries into every start of the program.
#include <cups/cups.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>

#include "base/run_error.h"
#include "platform/port_handle-posix.h"
#include "platform/spooler.h"

namespace lumvar {

// clang-format off
#define LUMVAR_CUPS_FUNCTIONS(X)                                                   \
  X(cupsServer) X(ippPort) X(cupsEncryption)                                       \
  X(httpConnect2) X(httpSetTimeout) X(httpClose) X(httpError)                      \
  X(cupsGetDefault2) X(cupsUser) X(cupsDoRequest) X(cupsStartDocument)             \
  X(httpAssembleURIf) X(ippNewRequest) X(ippAddString) X(ippFindAttribute)          \
  X(ippGetInteger) X(ippDelete)                                                     \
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

// The Create-Job request, made here rather than by cupsCreateJob, which
// looks the queue up over connections of its own, without a time-out.
int CreateJob(CupsJob& job) {
  const CupsLibrary& cups = job.cups;
  char uri[HTTP_MAX_URI];
  cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups.ippPort(),
                        "/printers/%s", job.destination.c_str());
  ipp_t* request = cups.ippNewRequest(IPP_OP_CREATE_JOB);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.cupsUser());
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kJobTitle);
  ipp_t* response = cups.cupsDoRequest(job.http, request, "/jobs/");  // takes the request
  ipp_attribute_t* id = response ? cups.ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr;
  job.jobId = id && cups.cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE ? cups.ippGetInteger(id, 0) : 0;
  cups.ippDelete(response);
  return job.jobId != 0 ? 0 : CupsFailure(job);
}

// Creates the job and opens its one raw document. An unknown queue is
// told by the server's answer to the job.
int StartRawJob(CupsJob& job, const std::string& destination) {
  // An instance ("queue/instance") is a set of the user's options: the
  // queue is the part in front of it.
  job.destination = destination.substr(0, destination.find('/'));
  if (job.destination.empty()) {
    // The user's default (lpoptions, LPDEST, PRINTER), else the server's.
    const char* found = job.cups.cupsGetDefault2(job.http);
    if (!found) return job.timedOut ? kDeviceTimeout : kDeviceUnavailable;
    job.destination = std::string(found).substr(0, std::string(found).find('/'));
  }
  if (const int error = CreateJob(job)) return error;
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

bool SpoolerSupported() { return true; }

int OpenSpoolerQueue(PrinterPort& port, const std::string& destination) {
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
  port.handle = new PortHandle;
  port.handle->cupsJob = job;
  return 0;
}

int WriteSpoolerQueue(PrinterPort& port, unsigned char byte) {
  CupsJob& job = *port.handle->cupsJob;
  const char data = static_cast<char>(byte);
  if (job.cups.cupsWriteRequestData(job.http, &data, 1) == HTTP_STATUS_CONTINUE) return 0;
  return CupsFailure(job);
}

int FinishSpoolerQueue(PrinterPort& port) {
  if (!port.handle) return 0;
  CupsJob* job = port.handle->cupsJob;
  const ipp_status_t status = job->cups.cupsFinishDocument(job->http, job->destination.c_str());
  const int error = status <= IPP_STATUS_OK_EVENTS_COMPLETE ? 0 : CupsFailure(*job);
  ReleaseJob(job);
  delete port.handle;
  port.handle = nullptr;
  return error;
}

// What was sent stays sent: the job is finished, never cancelled.
void CloseSpoolerQueue(PrinterPort& port) { (void)FinishSpoolerQueue(port); }

}  // namespace lumvar
