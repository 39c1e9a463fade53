#include <windows.h>

#include "app/application.h"
#include "app/stack_guard.h"

namespace {

// The program is often started from a downloads folder, where a DLL of
// someone else's named like a system one could lie. Every library loaded by
// name from now on (the system's own delay loads and the libraries system
// DLLs load for us included) comes from the system folder alone.
//
// The loader calls the executable's TLS callbacks once its imports are
// resolved and before the entry point: before the C runtime's start-up and
// its constructors. The imports themselves are Windows' known DLLs only, and
// none of the functions imported from them is forwarded to a library outside
// that list (scripts/check-win32.sh holds both lists): the loader never looks
// for a library in the program's folder.
//
// Then the stack protector's guard is drawn, from the system's generator
// looked up in the system folder. Neither this callback nor what it calls
// checks the guard: it changes while they run.
__attribute__((no_stack_protector)) void NTAPI FixLibrarySearchPath(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_PROCESS_ATTACH) return;
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  q760::SeedStackGuard();
}

}  // namespace

// The TLS directory's callback array is the linker's sorted ".CRT$XL?"
// sections between the C runtime's ".CRT$XLA" and ".CRT$XLZ"; ".CRT$XLB"
// comes before the runtime's own (".CRT$XLC", its thread-local constructors).
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK q760_library_search_path_callback =
    FixLibrarySearchPath;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The library search path is fixed already (FixLibrarySearchPath above).
  static q760::CFlashOneKeyMFCApp application;
  application.Run();
}
