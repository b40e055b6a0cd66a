// Built without libcups: a CUPS queue cannot be reached.
#include "base/run_error.h"
#include "platform/port_handle.h"
#include "platform/spooler.h"

namespace lumvar {

bool SpoolerSupported() { return false; }
int OpenSpoolerQueue(PrinterPort&, const PrinterAddress&) { return kDeviceUnavailable; }
// Never open, so never called.
int WriteToPort(SpoolerConnection&, std::string_view, double) { return kDeviceUnavailable; }
int FinishPort(SpoolerConnection&, double) { return 0; }
void ClosePort(SpoolerConnection&) {}
PortDelivery DeliveryOf(const SpoolerConnection&) { return {}; }
void AbortPort(SpoolerConnection&) {}

}  // namespace lumvar
