// A CUPS queue: one job whose bytes go to CUPS as they are produced, raw
// for a raw queue, typed as lumvar's own for a queue that takes no raw
// stream, which CUPS then prints through lumvar's filter.
// Every request goes over the one connection opened here, and each request
// is bounded, whole, by the printer time-out: a watch of its own shuts the
// connection down when a request outlives its deadline, which ends every
// wait of libcups on it at once. libcups's own time-out cannot do that: it
// counts from the last byte that arrived, so a server that trickles its
// answer is never timed out; the wait for "100 Continue" does not use it,
// and the waits for an answer's head and for its body follow each other.
//
// libcups is loaded only when a run prints to CUPS: linked in, it would
// bring some thirty libraries into every start of the program.
#include <cups/cups.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/run_error.h"
#include "platform/deadline-posix.h"
#include "platform/name_lookup-posix.h"
#include "platform/port_handle.h"
#include "platform/shared_library.h"
#include "platform/spooler.h"

namespace lumvar {

// clang-format off
#define LUMVAR_CUPS_FUNCTIONS(X)                                                   \
  X(cupsServer) X(ippPort) X(cupsEncryption) X(cupsSetPasswordCB2)                 \
  X(httpConnect2) X(httpSetTimeout) X(httpClose) X(httpError) X(httpGetFd)         \
  X(cupsGetDefault2) X(cupsUser) X(cupsDoRequest) X(cupsStartDocument)             \
  X(httpAssembleURIf) X(ippNewRequest) X(ippAddString) X(ippFindAttribute)          \
  X(ippGetInteger) X(ippGetStatusCode) X(ippDelete) X(ippAddStrings)               \
  X(ippGetCount) X(ippGetString)                                                    \
  X(cupsWriteRequestData) X(cupsGetResponse) X(cupsCancelJob2) X(cupsLastError)
// clang-format on

struct CupsLibrary {
  LUMVAR_CUPS_FUNCTIONS(LUMVAR_FUNCTION_POINTER)
};

using WatchClock = std::chrono::steady_clock;

// The deadline of the request under way, kept by a thread that does
// nothing else. Deadlines only move later while a job runs, so the thread
// is woken only when it has to wait for an earlier one than it waits for.
struct RequestWatch {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<WatchClock::time_point> deadline;  // while a request is under way
  WatchClock::time_point wakeAt = WatchClock::time_point::max();
  int fd = -1;            // the connection to end
  bool shutDown = false;  // a request outlived its deadline: the connection is ended
  bool ending = false;
  std::thread thread;
};

struct CupsJob {
  CupsLibrary cups;
  http_t* http = nullptr;
  std::string destination;  // the queue's own name
  int jobId = 0;            // while the job is kept, its one document is open
  double timeoutSeconds = 0;
  RequestWatch watch;
  bool late = false;  // the last request ended after its deadline
};

namespace {

constexpr const char* kJobTitle = "lumvar";
// lumvar's streams as CUPS types them (lumvar.types), converted to PDF by
// the filter; a queue made without a driver calls itself so.
constexpr const char* kLumvarFormat = "application/vnd.lumvar";
constexpr const char* kRawQueueModel = "Local Raw Printer";
// Forces the choice: "raw" or "lumvar".
constexpr const char* kFormatVariable = "LUMVAR_CUPS_FORMAT";
constexpr const char* kCupsLibraryName = "libcups.so.2";
// Beyond these, a wait is as good as endless, and the numbers stay well
// inside what libcups and the clock can hold.
constexpr double kLongestWaitSeconds = 1e6;
constexpr double kLongestDeadlineSeconds = 1e9;
// libcups takes a wait of less than a millisecond for none at all, and
// then waits a minute; the watch keeps the real deadline.
constexpr double kShortestWaitSeconds = 0.001;

bool FindCupsFunctions(void* library, CupsLibrary& table) {
  bool found = true;
  LUMVAR_CUPS_FUNCTIONS(LUMVAR_FIND_FUNCTION)
  return found;
}

void WatchRequests(RequestWatch& watch) {
  std::unique_lock lock(watch.mutex);
  while (!watch.ending) {
    if (watch.deadline && WatchClock::now() >= *watch.deadline) {
      shutdown(watch.fd, SHUT_RDWR);
      watch.shutDown = true;
      watch.deadline.reset();
      continue;
    }
    watch.wakeAt = watch.deadline.value_or(WatchClock::time_point::max());
    if (watch.deadline) {
      watch.changed.wait_until(lock, *watch.deadline);
    } else {
      watch.changed.wait(lock);
    }
  }
}

// Signals stay with the main thread, whose handlers expect them. False
// when no thread can be made (a limit on processes), and then no wait
// could be bounded.
bool StartWatch(RequestWatch& watch) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    watch.thread = std::thread(WatchRequests, std::ref(watch));
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

void StopWatch(RequestWatch& watch) {
  if (!watch.thread.joinable()) return;
  {
    std::lock_guard lock(watch.mutex);
    watch.ending = true;
  }
  watch.changed.notify_one();
  watch.thread.join();
}

void BeginRequest(CupsJob& job) {
  RequestWatch& watch = job.watch;
  const int fd = job.http ? job.cups.httpGetFd(job.http) : -1;  // libcups may have connected again
  const auto timeout = std::chrono::duration<double>(std::min(job.timeoutSeconds, kLongestDeadlineSeconds));
  std::lock_guard lock(watch.mutex);
  watch.fd = fd;
  watch.deadline = WatchClock::now() + std::chrono::duration_cast<WatchClock::duration>(timeout);
  if (*watch.deadline < watch.wakeAt) watch.changed.notify_one();
}

void EndRequest(CupsJob& job) {
  std::lock_guard lock(job.watch.mutex);
  job.late = !job.watch.deadline || WatchClock::now() >= *job.watch.deadline;
  job.watch.deadline.reset();
}

// One call into libcups, bounded by the time-out.
template <typename Call>
auto Bounded(CupsJob& job, Call call) {
  BeginRequest(job);
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    EndRequest(job);
  } else {
    auto result = call();
    EndRequest(job);
    return result;
  }
}

bool TimedOut(CupsJob& job) {
  std::lock_guard lock(job.watch.mutex);
  return job.watch.shutDown || job.late;
}

// libcups asks after each quiet spell whether to go on waiting.
int OnServerQuiet(http_t*, void* data) {
  auto& watch = static_cast<CupsJob*>(data)->watch;
  std::lock_guard lock(watch.mutex);
  return !watch.shutDown && watch.deadline && WatchClock::now() < *watch.deadline;
}

// Nobody is there to type a password, and libcups's own prompt would wait
// on the terminal for ever: a server that asks for one is refused.
const char* AnswerNoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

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

// Why a request failed. A connection that breaks off, or an answer that
// cannot be read, leaves the job's fate unknown: an I/O error.
int CupsFailure(CupsJob& job) {
  if (TimedOut(job)) return kDeviceTimeout;
  if (job.http && job.cups.httpError(job.http) == ETIMEDOUT) return kDeviceTimeout;
  const ipp_status_t status = job.cups.cupsLastError();
  return status > IPP_STATUS_OK_EVENTS_COMPLETE ? ErrorFromCupsStatus(status) : kDeviceIoError;
}

void ReleaseJob(CupsJob* job) {
  // Closing an encrypted connection still sends to the server.
  if (job->http) Bounded(*job, [job] { job->cups.httpClose(job->http); });
  StopWatch(job->watch);
  delete job;
}

// The server's addresses, looked up before the deadline: the lookup of
// httpConnect2 itself has no time limit. None for a local socket or an
// address in brackets, which need no name server and are libcups's own
// to read.
int LookUpServer(const CupsJob& job, double deadline, std::vector<http_addrlist_t>& addresses) {
  const std::string host = job.cups.cupsServer();
  if (host.empty() || host[0] == '/' || host[0] == '[') return 0;
  addrinfo* found = nullptr;
  if (const int error = LookUpWithin(host, std::to_string(job.cups.ippPort()), deadline, found)) return error;
  for (const addrinfo* address = found; address; address = address->ai_next) {
    if (address->ai_addrlen > sizeof(http_addr_t)) continue;
    http_addrlist_t entry{};
    std::memcpy(&entry.addr, address->ai_addr, address->ai_addrlen);
    addresses.push_back(entry);
  }
  freeaddrinfo(found);
  for (std::size_t i = 0; i + 1 < addresses.size(); ++i) addresses[i].next = &addresses[i + 1];
  return addresses.empty() ? kDeviceUnavailable : 0;
}

int ConnectToServer(CupsJob& job) {
  const CupsLibrary& cups = job.cups;
  const double deadline = MonotonicNow() + std::min(job.timeoutSeconds, kLongestWaitSeconds);
  std::vector<http_addrlist_t> addresses;  // httpConnect2 keeps a copy
  if (const int error = LookUpServer(job, deadline, addresses)) return error;
  int connectError = 0;
  job.http = Bounded(job, [&] {
    const double milliseconds = std::max(std::ceil((deadline - MonotonicNow()) * 1000), 1.0);
    http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), addresses.empty() ? nullptr : addresses.data(),
                                     AF_UNSPEC, cups.cupsEncryption(), 1, static_cast<int>(milliseconds), nullptr);
    connectError = errno;
    return http;
  });
  // libcups gives up at the connection's own deadline, which comes before
  // the watch's, and the close after it may overwrite its ETIMEDOUT: past
  // the deadline, it was the time that ran out.
  if (!job.http)
    return TimedOut(job) || connectError == ETIMEDOUT || MonotonicNow() >= deadline ? kDeviceTimeout
                                                                                    : kDeviceUnavailable;
  const double wait = std::clamp(job.timeoutSeconds, kShortestWaitSeconds, kLongestWaitSeconds);
  cups.httpSetTimeout(job.http, wait, OnServerQuiet, &job);
  return 0;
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
  // cupsDoRequest takes the request.
  ipp_t* response = Bounded(job, [&] { return cups.cupsDoRequest(job.http, request, "/jobs/"); });
  ipp_attribute_t* id = response ? cups.ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr;
  const bool created = id && cups.ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  job.jobId = created ? cups.ippGetInteger(id, 0) : 0;
  cups.ippDelete(response);
  return job.jobId != 0 ? 0 : CupsFailure(job);
}

// How the document goes to the queue, and why.
struct DocumentFormat {
  const char* format = CUPS_FORMAT_RAW;
  std::string why;
};

std::string AttributeString(const CupsLibrary& cups, ipp_t* response, const char* name, int index) {
  ipp_attribute_t* found = response ? cups.ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr;
  const char* value = found && index < cups.ippGetCount(found) ? cups.ippGetString(found, index, nullptr) : nullptr;
  return value ? value : "";
}

// A raw queue passes the printer's bytes on; any other queue runs a driver
// (or is driverless) and prints lumvar's stream only through the filter,
// when the server has it. LUMVAR_CUPS_FORMAT forces either.
int ChooseDocumentFormat(CupsJob& job, DocumentFormat& chosen) {
  const char* set = std::getenv(kFormatVariable);
  const std::string forced = set ? set : "";
  const std::string given = std::string(kFormatVariable) + "=" + forced;
  if (forced == "raw" || forced == "lumvar") {
    chosen = {forced == "raw" ? CUPS_FORMAT_RAW : kLumvarFormat, given};
    return 0;
  }
  const CupsLibrary& cups = job.cups;
  char uri[HTTP_MAX_URI];
  cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups.ippPort(),
                        "/printers/%s", job.destination.c_str());
  ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.cupsUser());
  const char* const wanted[] = {"printer-make-and-model", "document-format-supported"};
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
  ipp_t* response = Bounded(job, [&] { return cups.cupsDoRequest(job.http, request, "/"); });
  if (!response || cups.ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    cups.ippDelete(response);
    return CupsFailure(job);
  }
  bool converts = false;
  ipp_attribute_t* formats = cups.ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE);
  for (int i = 0; formats && i < cups.ippGetCount(formats) && !converts; ++i) {
    const char* format = cups.ippGetString(formats, i, nullptr);
    converts = format && std::strcmp(format, kLumvarFormat) == 0;
  }
  const bool raw = AttributeString(cups, response, "printer-make-and-model", 0) == kRawQueueModel;
  cups.ippDelete(response);
  if (raw) {
    chosen = {CUPS_FORMAT_RAW, "a raw queue"};
  } else if (!converts) {
    chosen = {CUPS_FORMAT_RAW, "the server has no filter for lumvar's streams"};
  } else {
    chosen = {kLumvarFormat, "the queue takes no raw stream"};
  }
  // A value that forces nothing is no choice, and is told.
  if (!forced.empty()) chosen.why += "; " + given + " is neither raw nor lumvar";
  return 0;
}

// Creates the job and opens its one document. An unknown queue is told by
// the server's answer to the job.
int StartJob(CupsJob& job, const std::string& destination) {
  const CupsLibrary& cups = job.cups;
  // An instance ("queue/instance") is a set of the user's options: the
  // queue is the part in front of it.
  job.destination = destination.substr(0, destination.find('/'));
  if (job.destination.empty()) {
    // The user's default (lpoptions, LPDEST, PRINTER), else the server's.
    const char* found = Bounded(job, [&] { return cups.cupsGetDefault2(job.http); });
    if (!found) return CupsFailure(job);
    job.destination = std::string(found).substr(0, std::string(found).find('/'));
  }
  DocumentFormat format;
  if (const int error = ChooseDocumentFormat(job, format)) return error;
  const bool raw = std::strcmp(format.format, CUPS_FORMAT_RAW) == 0;
  (void)std::fprintf(stderr, "lumvar: CUPS queue %s: the job is sent %s (%s)\n", job.destination.c_str(),
                     raw ? "raw" : "as application/vnd.lumvar, for CUPS's lumvartopdf filter", format.why.c_str());
  if (const int error = CreateJob(job)) return error;
  const http_status_t started = Bounded(job, [&] {
    return cups.cupsStartDocument(job.http, job.destination.c_str(), job.jobId, kJobTitle, format.format, 1);
  });
  if (started == HTTP_STATUS_CONTINUE) return 0;
  const int error = CupsFailure(job);
  // Nothing was sent: a job without a document would only wait in the
  // queue. Only a server that still answers can be asked to cancel it.
  if (error != kDeviceTimeout && cups.httpError(job.http) == 0)
    Bounded(job, [&] { return cups.cupsCancelJob2(job.http, job.destination.c_str(), job.jobId, 0); });
  return error;
}

}  // namespace

bool SpoolerSupported() { return true; }

int OpenSpoolerQueue(PrinterPort& port, const PrinterAddress& address) {
  auto* job = new CupsJob;
  job->timeoutSeconds = port.timeoutSeconds;
  if (!LoadFunctions(kCupsLibraryName, job->cups, FindCupsFunctions)) {
    delete job;
    return kDeviceUnavailable;
  }
  job->cups.cupsSetPasswordCB2(AnswerNoPassword, nullptr);
  int error = StartWatch(job->watch) ? ConnectToServer(*job) : kDeviceUnavailable;
  if (error == 0) error = StartJob(*job, address.destination);
  if (error != 0) {
    ReleaseJob(job);
    return error;
  }
  KeepOpen(port, SpoolerConnection{job});
  return 0;
}

int WriteToPort(SpoolerConnection& queue, std::string_view bytes, double) {
  CupsJob& job = *queue.job;
  if (Bounded(job, [&] { return job.cups.cupsWriteRequestData(job.http, bytes.data(), bytes.size()); }) ==
      HTTP_STATUS_CONTINUE) {
    queue.taken += bytes.size();
    return 0;
  }
  return CupsFailure(job);
}

// The job is delivered once the server has answered its document with
// success; no answer, or one that cannot be read, is no success.
int FinishPort(SpoolerConnection& queue, double) {
  if (!queue.job) return 0;
  CupsJob* job = queue.job;
  const std::string resource = "/printers/" + job->destination;
  ipp_t* response = Bounded(*job, [job, &resource] { return job->cups.cupsGetResponse(job->http, resource.c_str()); });
  const bool delivered = response && job->cups.ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  using Answer = SpoolerConnection::Answer;
  // An answer that cannot be read leaves open whether the server keeps the
  // document it had whole.
  queue.answer = delivered ? Answer::kAccepted : response ? Answer::kRefused : Answer::kUnknown;
  job->cups.ippDelete(response);
  const int error = delivered ? 0 : CupsFailure(*job);
  ReleaseJob(job);
  queue.job = nullptr;
  return error;
}

// What was sent stays sent: the job is finished, never cancelled.
void ClosePort(SpoolerConnection& queue) { (void)FinishPort(queue, 0); }

// The server prints a document it took whole, and none that broke off.
PortDelivery DeliveryOf(const SpoolerConnection& queue) {
  using Answer = SpoolerConnection::Answer;
  PortDelivery delivery{queue.taken, queue.answer != Answer::kUnknown, 0};
  delivery.wholeJobOnly = true;
  if (queue.answer == Answer::kAccepted) delivery.delivered = queue.taken;
  return delivery;
}

// The document is left unfinished: the server drops a document that breaks
// off, so nothing of it is printed later.
void AbortPort(SpoolerConnection& queue) {
  if (!queue.job) return;
  ReleaseJob(queue.job);
  queue.job = nullptr;
}

}  // namespace lumvar
