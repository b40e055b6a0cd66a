// The one key press after an error report at a console.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace lumvar {

// Pauses briefly, discards keys already typed and waits for one key without
// echo. The terminal is left as it was found.
void WaitForKeyPress();

#ifdef _WIN32
// A key that ends the wait: a key going down that is not a modifier or a
// lock key alone, as on MS-DOS.
bool IsKeyPress(const KEY_EVENT_RECORD& key);
#endif

}  // namespace lumvar
