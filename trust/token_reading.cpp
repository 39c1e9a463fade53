#include "trust/token_reading.h"

#include <cstddef>
#include <vector>

#include "support/handles.h"

namespace q760 {
namespace {

SidBytes ToBytes(PSID sid) {
  const auto* first = static_cast<const uint8_t*>(sid);
  return SidBytes(first, first + ::GetLengthSid(sid));
}

// A token information class in a buffer as large as the system says it
// needs. A fixed buffer would refuse administrators whose token lists many
// groups (domain accounts often carry well over a kilobyte of them).
bool ReadTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, TokenInformationQuery query,
                          std::vector<BYTE>& data) {
  DWORD needed = 0;
  if (!query(token, kind, nullptr, 0, &needed) && ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  // The list can grow between the two calls; ask again with the new size.
  for (int attempt = 0; attempt < 3 && needed != 0; ++attempt) {
    data.assign(needed, 0);
    if (query(token, kind, data.data(), needed, &needed)) return true;
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  }
  return false;
}

}  // namespace

TokenReading ReadTokenKind(TokenInformationQuery query) {
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) {
    TokenReading reading;
    reading.failure = "OpenProcessToken return FALSE";
    return reading;
  }
  return ReadTokenKindOf(token.get(), query);
}

TokenReading ReadTokenKindOf(HANDLE token, TokenInformationQuery query) {
  TokenReading reading;
  std::vector<BYTE> userData;
  std::vector<BYTE> groupData;
  if (!ReadTokenInformation(token, TokenUser, query, userData) || userData.size() < sizeof(TOKEN_USER) ||
      !ReadTokenInformation(token, TokenGroups, query, groupData)) {
    reading.failure = "GetTokenInformation return FALSE";
    return reading;
  }

  const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(groupData.data());
  if (groupData.size() < offsetof(TOKEN_GROUPS, Groups) ||
      list->GroupCount > (groupData.size() - offsetof(TOKEN_GROUPS, Groups)) / sizeof(SID_AND_ATTRIBUTES)) {
    reading.failure = "GetTokenInformation return FALSE";
    return reading;
  }
  std::vector<TokenGroupEntry> groups;
  groups.reserve(list->GroupCount);
  for (DWORD i = 0; i < list->GroupCount; ++i) {
    groups.push_back({ToBytes(list->Groups[i].Sid), list->Groups[i].Attributes});
  }
  const auto* user = reinterpret_cast<const TOKEN_USER*>(userData.data());
  reading.kind = ClassifyToken(ToBytes(user->User.Sid), groups);
  return reading;
}

bool MakeAdministratorsTheDefaultOwner() {
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_ADJUST_DEFAULT, token.put())) return false;
  std::vector<BYTE> userData;
  if (!ReadTokenInformation(token.get(), TokenUser, ::GetTokenInformation, userData) ||
      userData.size() < sizeof(TOKEN_USER)) {
    return false;
  }
  if (::IsWellKnownSid(reinterpret_cast<const TOKEN_USER*>(userData.data())->User.Sid, WinLocalSystemSid)) {
    return true;
  }
  BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
  DWORD size = sizeof administrators;
  if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) return false;
  TOKEN_OWNER owner{administrators};
  return ::SetTokenInformation(token.get(), TokenOwner, &owner, sizeof owner) != FALSE;
}

const TokenReading& ProcessToken() {
  static const TokenReading reading = ReadTokenKind();
  return reading;
}

}  // namespace q760
