#include <dlfcn.h>

#include "platform/shared_library.h"

namespace lumvar {

void* LoadSharedLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* FindLibraryFunction(void* library, const char* name) { return dlsym(library, name); }

}  // namespace lumvar
