#include <windows.h>

#include "platform/shared_library.h"

namespace lumvar {

void* LoadSharedLibrary(const char* name) { return reinterpret_cast<void*>(LoadLibraryA(name)); }

void* FindLibraryFunction(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace lumvar
