#include "support/environment_checks.h"

#include <intrin.h>

#include <cstddef>
#include <vector>

#include "support/app_log.h"
#include "support/environment_rules.h"
#include "support/handles.h"

namespace q760 {
namespace {

SidBytes ToBytes(PSID sid) {
  const auto* first = static_cast<const uint8_t*>(sid);
  return SidBytes(first, first + ::GetLengthSid(sid));
}

// The token's group list in a buffer as large as the system says it needs.
// A fixed buffer would refuse administrators whose token lists many groups
// (domain accounts often carry well over a kilobyte of them).
bool ReadTokenGroups(HANDLE token, TokenInformationQuery query, std::vector<BYTE>& groups) {
  DWORD needed = 0;
  if (!query(token, TokenGroups, nullptr, 0, &needed) && ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  // The list can grow between the two calls; ask again with the new size.
  for (int attempt = 0; attempt < 3 && needed != 0; ++attempt) {
    groups.assign(needed, 0);
    if (query(token, TokenGroups, groups.data(), needed, &needed)) return true;
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  }
  return false;
}

}  // namespace

bool IsUserAdministrator(TokenInformationQuery query) {
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) {
    APPLOG("OpenProcessToken return FALSE");
    return false;
  }
  std::vector<BYTE> buffer;
  if (!ReadTokenGroups(token.get(), query, buffer)) {
    APPLOG("GetTokenInformation return FALSE");
    return false;
  }
  token.reset();

  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  UniqueSid administrators;
  if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, administrators.put())) {
    APPLOG("AllocateAndInitializeSid return FALSE");
    return false;
  }

  const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  if (buffer.size() < offsetof(TOKEN_GROUPS, Groups) ||
      list->GroupCount > (buffer.size() - offsetof(TOKEN_GROUPS, Groups)) / sizeof(SID_AND_ATTRIBUTES)) {
    APPLOG("GetTokenInformation return FALSE");
    return false;
  }
  std::vector<SidBytes> groups;
  groups.reserve(list->GroupCount);
  for (DWORD i = 0; i < list->GroupCount; ++i) groups.push_back(ToBytes(list->Groups[i].Sid));
  return GroupsInclude(groups, ToBytes(administrators.get()));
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
