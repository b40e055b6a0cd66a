#include "platform/name_lookup-posix.h"

#include <netdb.h>

#include <string>

#include "base/run_error.h"
#include "platform/deadline-posix.h"

namespace lumvar {
namespace {

// A name lookup that may outlive its wait: a resolver that is still busy
// when the time-out comes cannot always be cancelled, and then keeps it.
struct NameLookup {
  std::string host;
  std::string service;
  addrinfo hints{};
  gaicb request{};
};

}  // namespace

int LookUpWithin(const std::string& host, const std::string& service, double deadline, addrinfo*& found) {
  auto* lookup = new NameLookup{host, service};
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_flags = AI_NUMERICSERV;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->service.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* requests[] = {&lookup->request};
  if (getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) {
    delete lookup;
    return kDeviceUnavailable;
  }
  while (gai_error(&lookup->request) == EAI_INPROGRESS) {
    const int left = MillisecondsUntil(deadline);
    if (left == 0) {
      if (gai_cancel(&lookup->request) == EAI_CANCELED) delete lookup;  // else the resolver keeps it
      return kDeviceTimeout;
    }
    // Ends when the lookup is done, at a signal or at the time-out.
    const timespec wait{left / 1000, static_cast<long>(left % 1000) * 1'000'000};
    gai_suspend(requests, 1, &wait);
  }
  const int error = gai_error(&lookup->request);
  found = lookup->request.ar_result;
  delete lookup;
  // EAI_AGAIN: the name server did not answer within the resolver's own
  // time, which may come before ours; it is a time-out all the same.
  if (error == EAI_AGAIN) return kDeviceTimeout;
  return error == 0 ? 0 : kDeviceUnavailable;
}

}  // namespace lumvar
