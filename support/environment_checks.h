#pragma once

#include <windows.h>

#include "support/environment_rules.h"

namespace q760 {

// Reads token information; GetTokenInformation, or a stand-in in tests.
using TokenInformationQuery = BOOL(WINAPI*)(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID buffer, DWORD size,
                                            PDWORD needed);

// The kind of the current process's token (support/environment_rules.h).
// Read before the log exists, so nothing is logged here: a failing step
// names its line in `failure` and counts as a standard user.
struct TokenReading {
  TokenKind kind = TokenKind::StandardUser;
  const char* failure = nullptr;
};
TokenReading ReadTokenKind(TokenInformationQuery query = ::GetTokenInformation);
// The same for a token opened with TOKEN_QUERY.
TokenReading ReadTokenKindOf(HANDLE token, TokenInformationQuery query = ::GetTokenInformation);

// The process's own token, read once (the first caller reads it; the start
// routine does so before anything else).
const TokenReading& ProcessToken();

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
