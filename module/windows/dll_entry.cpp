// The raw entry point of kestrelvine.dll. Without a C runtime nothing else runs the
// constructors of objects with static storage duration, so this does it on process
// attach (the linker collects them between __CTOR_LIST__ and its zero terminator),
// then hands every notification to the module's DllMain.
#include <windows.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

typedef void (*StaticConstructor)();
extern StaticConstructor __CTOR_LIST__[];

BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        // The list starts with a -1 marker and ends with 0; the compiler expects the
        // entries to run from the last to the first.
        StaticConstructor* end = __CTOR_LIST__ + 1;
        while (*end != nullptr) ++end;
        while (end != __CTOR_LIST__ + 1) (*--end)();
    }
    return DllMain(instance, reason, reserved);
}

}  // extern "C"
