// The one key press after an error report at a console.
#pragma once

namespace lumvar {

// Pauses briefly, discards keys already typed and waits for one key without
// echo. The terminal is left as it was found.
void WaitForKeyPress();

}  // namespace lumvar
