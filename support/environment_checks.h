#pragma once

#include <windows.h>

namespace q760 {

// Reads token information; GetTokenInformation, or a stand-in in tests.
using TokenInformationQuery = BOOL(WINAPI*)(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID buffer, DWORD size,
                                            PDWORD needed);

// Whether the current process's token lists the built-in Administrators
// group (enabled or deny-only). Every failing step logs its own line and
// counts as "no".
bool IsUserAdministrator(TokenInformationQuery query = ::GetTokenInformation);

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
