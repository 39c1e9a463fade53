#pragma once

#include <windows.h>

namespace q760 {

// The system's random number generator (RtlGenRandom, exported as
// SystemFunction036). advapi32 only forwards it to cryptbase.dll, which is
// no known DLL: imported, the loader would look for cryptbase.dll beside the
// program while it binds the imports, before the program could fix its
// library search path. So it is looked up at run time, from a library loaded
// from the system folder only (cryptbase.dll; advapi32.dll where the system
// has no cryptbase.dll and keeps the function itself).
using RandomFill = BOOLEAN(WINAPI*)(PVOID buffer, ULONG length);

// The generator's entry, looked up anew; nullptr when neither library has it.
// Safe to call from the TLS callback (no static initialisation of the C++
// runtime): the stack protector's guard is drawn there.
RandomFill LookUpSystemRandom();

// `length` random bytes into `buffer`; false when the generator is missing
// or failed.
bool SystemRandomBytes(void* buffer, unsigned long length);

}  // namespace q760
