// Name lookups bounded by the printer time-out, for network printers and
// the CUPS server alike.
#pragma once

#include <netdb.h>

#include <string>

namespace lumvar {

// The addresses of host for service (a port number), found before the
// deadline (on MonotonicNow's clock): 0 and the list, which the caller
// frees with freeaddrinfo, or the error number.
int LookUpWithin(const std::string& host, const std::string& service, double deadline, addrinfo*& found);

}  // namespace lumvar
