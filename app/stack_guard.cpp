// The stack protector's guard and failure handlers are the program's own
// rather than libssp's: libssp draws its guard through CryptAcquireContextA
// and CryptGenRandom, which advapi32 forwards to cryptsp.dll, no known DLL,
// so the loader would look for that library beside the program while it
// binds the imports. Linked first, these definitions keep libssp's guard
// object out of the link; its fortified calls (__memcpy_chk and the others)
// still come from libssp and report through __chk_fail below.
#include "app/stack_guard.h"

#include <windows.h>

#include <cstdint>

#include "trust/system_random.h"

extern "C" {

// Until it is seeded, and where the system's generator fails, a
// "terminator" guard (a NUL, a line feed and 0xFF): a string copy that runs
// over a buffer cannot write it back as it was.
void* __stack_chk_guard = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFF0A0000u));

// A detected overflow ends the process at once: no handler of the program
// or of anyone else runs, nothing is written, and the stack that was
// overwritten is not returned through. The exit code is the status
// STATUS_STACK_BUFFER_OVERRUN (0xC0000409), outside the program's own codes.
[[noreturn]] __attribute__((no_stack_protector)) void __stack_chk_fail() {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_STACK_BUFFER_OVERRUN));
  __builtin_trap();
}

// A fortified call (-D_FORTIFY_SOURCE) whose destination is too small.
[[noreturn]] __attribute__((no_stack_protector)) void __chk_fail() { __stack_chk_fail(); }

}  // extern "C"

namespace q760 {

__attribute__((no_stack_protector)) void SeedStackGuard() {
  const RandomFill fill = LookUpSystemRandom();
  void* drawn = nullptr;
  if (fill != nullptr && fill(&drawn, sizeof drawn) && drawn != nullptr) __stack_chk_guard = drawn;
}

}  // namespace q760
