// The Linux loader calls no DllMain; the shared library's constructor and destructor
// call it with the same reasons the Windows loader gives.
#include "module_exports.h"

namespace {

__attribute__((constructor)) void LibraryLoaded() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }

__attribute__((destructor)) void LibraryUnloaded() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }

}  // namespace
