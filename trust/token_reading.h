#pragma once

#include <windows.h>

#include "trust/token_kind.h"

namespace q760 {

// Reads token information; GetTokenInformation, or a stand-in in tests.
using TokenInformationQuery = BOOL(WINAPI*)(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID buffer, DWORD size,
                                            PDWORD needed);

// The kind of the current process's token (trust/token_kind.h).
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

}  // namespace q760
