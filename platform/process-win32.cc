#include <windows.h>

#include "platform/process.h"

namespace lumvar {

// A printer that fails is reported in the program's own words, never by a
// system dialog that waits for someone to answer it.
void PrepareProcess() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

}  // namespace lumvar
