#include "support/environment_checks.h"

#include <intrin.h>

#include <cstddef>

namespace q760 {

void ReadOsVersionFromPeb(DWORD& major, DWORD& minor) {
  // OSMajorVersion and OSMinorVersion sit at fixed places in the block:
  // 0x118/0x11C in a 64-bit process, 0xA4/0xA8 in a 32-bit one.
#if defined(_M_X64) || defined(__x86_64__)
  const auto* peb = reinterpret_cast<const BYTE*>(__readgsqword(0x60));
  constexpr size_t kMajor = 0x118, kMinor = 0x11C;
#elif defined(_M_IX86) || defined(__i386__)
  const auto* peb = reinterpret_cast<const BYTE*>(static_cast<ULONG_PTR>(__readfsdword(0x30)));
  constexpr size_t kMajor = 0xA4, kMinor = 0xA8;
#else
#error "the process environment block layout is known for x86 and x64 only"
#endif
  major = *reinterpret_cast<const ULONG*>(peb + kMajor);
  minor = *reinterpret_cast<const ULONG*>(peb + kMinor);
}

int GetOsType() {
  DWORD major = 0, minor = 0;
  ReadOsVersionFromPeb(major, minor);
  return OsTypeFromVersion(major, minor);
}

bool IsNativeWindows64() {
  SYSTEM_INFO info{};
  ::GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

}  // namespace q760
