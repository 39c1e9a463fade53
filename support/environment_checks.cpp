#include "support/environment_checks.h"

#include <intrin.h>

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

const TokenReading& ProcessToken() {
  static const TokenReading reading = ReadTokenKind();
  return reading;
}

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
