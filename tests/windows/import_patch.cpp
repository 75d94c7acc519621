/*
 * Walks the import table of a module already loaded in this process, finds the slot of a function
 * imported by name and swaps the address in it. The old address is returned, so the caller can
 * forward to it or put it back with a second call. Addresses that were copied out of the slot
 * earlier are not affected.
 */
#include "import_patch.h"

#include <cstring>

namespace {

// Offsets in the headers count from the module's base, and an HMODULE is that base address, so a
// plain addition finds the data in a loaded image.
template <typename T>
T* At(HMODULE module, DWORD offset) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

}  // namespace

void* PatchImport(HMODULE module, const char* dll, const char* function, void* replacement) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = At<const IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return nullptr;
    for (auto* descriptor = At<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        if (dll != nullptr && _stricmp(At<const char>(module, descriptor->Name), dll) != 0) continue;
        // The name table (OriginalFirstThunk) says which slot of the address table
        // (FirstThunk) belongs to the function.
        auto* names = At<IMAGE_THUNK_DATA>(module, descriptor->OriginalFirstThunk);
        auto* addresses = At<IMAGE_THUNK_DATA>(module, descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            // An import by ordinal has no name, and its value is not an offset that could be
            // followed.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                At<const IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            // The address table may be read-only once the module is loaded, so the slot is made
            // writable first; protection receives the old setting.
            if (!VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, PAGE_READWRITE,
                                &protection)) {
                return nullptr;
            }
            void* original = reinterpret_cast<void*>(addresses->u1.Function);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            // Restores the old setting. VirtualProtect fails without a place to store the previous
            // one, so the same variable takes it.
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, protection,
                           &protection);
            return original;
        }
    }
    return nullptr;
}
