// What the process needs before anything is written.
#pragma once

namespace lumvar {

// Makes sure the standard handles are open, so that no printer can be given
// the console's handle, and that a console or printer that goes away is an
// error to handle rather than the end of the process.
void PrepareProcess();

}  // namespace lumvar
