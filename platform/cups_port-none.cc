// Built without libcups: a CUPS queue cannot be reached.
#include "app/run_error.h"
#include "platform/platform.h"

namespace lumvar {

bool CupsSupported() { return false; }
int OpenCupsPort(PrinterPort&, const std::string&) { return kDeviceUnavailable; }
int WriteCupsPort(PrinterPort&, unsigned char) { return kDeviceUnavailable; }
int FinishCupsPort(PrinterPort&) { return 0; }
void CloseCupsPort(PrinterPort&) {}

}  // namespace lumvar
