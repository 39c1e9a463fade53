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

// What the process makes without naming an owner (files, keys, objects; the
// children's too, which get a copy of its token) is owned by its token's
// default owner. Under the "object creator" owner policy for administrators
// that is the administrator's own SID, which the same user's unelevated
// processes carry as well: they would have an owner's rights (read and
// rewrite the DACL) over what the elevated run made. So an elevated
// administrator's run makes Administrators its default owner first, before
// it makes anything. A LocalSystem run keeps its own. False, with the last
// error set, when the token could not be changed.
bool MakeAdministratorsTheDefaultOwner();

// The process's own token, read once (the first caller reads it; the start
// routine does so before anything else).
const TokenReading& ProcessToken();

}  // namespace q760
