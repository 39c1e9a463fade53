#pragma once

#include <windows.h>

#include "support/environment_rules.h"

namespace q760 {

// The running Windows' major and minor version, as the process environment
// block holds them (no version-query function: those lie to programs that
// do not declare the newer systems in their manifest).
void ReadOsVersionFromPeb(DWORD& major, DWORD& minor);

// 0 older than Windows 7, 1 Windows 7, 2 Windows 8 or later.
int GetOsType();

// True when the native processor is AMD64 or IA64, even for a 32-bit
// process under WOW64.
bool IsNativeWindows64();

}  // namespace q760
