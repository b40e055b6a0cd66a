// Built without libcups: a CUPS queue cannot be reached.
#include "base/run_error.h"
#include "platform/spooler.h"

namespace lumvar {

bool SpoolerSupported() { return false; }
int OpenSpoolerQueue(PrinterPort&, const std::string&) { return kDeviceUnavailable; }
int WriteSpoolerQueue(PrinterPort&, unsigned char) { return kDeviceUnavailable; }
int FinishSpoolerQueue(PrinterPort&) { return 0; }
void CloseSpoolerQueue(PrinterPort&) {}

}  // namespace lumvar
