// Libraries loaded only when a run needs them: libcups, winspool and
// Winsock for lumvar, cairo and zbar for lumvar-preview. Linked in, each
// would cost every start of the program.
//
// A library's functions are listed once, in an X-macro, and become a table
// of pointers:
//   #define CUPS_FUNCTIONS(X) X(cupsServer) X(httpConnect2) ...
//   struct CupsLibrary { CUPS_FUNCTIONS(LUMVAR_FUNCTION_POINTER) };
//   bool FindCupsFunctions(void* library, CupsLibrary& table) {
//     bool found = true;
//     CUPS_FUNCTIONS(LUMVAR_FIND_FUNCTION)
//     return found;
//   }
//   ... LoadFunctions("libcups.so.2", table, FindCupsFunctions) ...
#pragma once

namespace lumvar {

// The library, loaded for the rest of the run; null when it is not there.
void* LoadSharedLibrary(const char* name);

// A function of a loaded library; null when it has none of that name.
void* FindLibraryFunction(void* library, const char* name);

// Points pointer at the library's function of that name; false when there
// is none.
template <typename Function>
bool FindFunction(void* library, const char* name, Function*& pointer) {
  pointer = reinterpret_cast<Function*>(FindLibraryFunction(library, name));
  return pointer != nullptr;
}

// Loads the library and fills the table with findAll; false when the
// library or any of its functions is missing.
template <typename Table>
bool LoadFunctions(const char* libraryName, Table& table, bool (*findAll)(void* library, Table& table)) {
  void* library = LoadSharedLibrary(libraryName);
  return library != nullptr && findAll(library, table);
}

}  // namespace lumvar

// A member of a library's table: a pointer of the function's own type.
#define LUMVAR_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
// Inside a findAll function with "library", "table" and "found" at hand.
#define LUMVAR_FIND_FUNCTION(name) found = ::lumvar::FindFunction(library, #name, table.name) && found;
