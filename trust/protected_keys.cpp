#include "trust/protected_keys.h"

#include <sddl.h>
#include <winternl.h>

#include "trust/descriptor_rule.h"

extern "C" NTSTATUS NTAPI NtDeleteKey(HANDLE key);

namespace q760 {
namespace {

// What nobody but SYSTEM and Administrators may hold on the key.
constexpr ACCESS_MASK kKeyChangeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC |
                                         WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// What the run asks of every key it keeps, beside the caller's access: its
// descriptor read for the judgement and set again; and what a key that is
// not the program's own needs to be deleted through the judged handle.
constexpr REGSAM kKeepAccess = READ_CONTROL | WRITE_DAC | WRITE_OWNER | DELETE | KEY_ENUMERATE_SUB_KEYS |
                               KEY_QUERY_VALUE | KEY_WOW64_64KEY;

// A registry link (made with REG_OPTION_CREATE_LINK), opened as itself with
// REG_OPTION_OPEN_LINK, holds its target in this value. Followed, it would
// send what the run writes, re-secures or deletes to any key its maker names.
bool IsRegistryLink(HKEY key) {
  DWORD type = REG_NONE;
  const LONG status = ::RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
  return (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && type == REG_LINK;
}

// Deletes the open `key` with everything below it, through its handle: each
// subkey is opened as itself relative to its parent (a link is deleted as a
// link, its target never entered), and no path is looked up again. Bounded
// in depth and in the subkeys it takes.
LONG DeleteThrough(HKEY key, int depth) {
  if (!IsRegistryLink(key)) {
    for (int taken = 0;; ++taken) {
      wchar_t name[256];
      DWORD length = 256;
      LONG status = ::RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status != ERROR_SUCCESS) return status;
      if (depth >= 32 || taken >= 4096) return ERROR_ACCESS_DENIED;
      HKEY raw = nullptr;
      status = ::RegOpenKeyExW(key, name, REG_OPTION_OPEN_LINK,
                               DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_WOW64_64KEY, &raw);
      if (status != ERROR_SUCCESS) return status;
      UniqueRegistryKey subkey(raw);
      status = DeleteThrough(subkey.get(), depth + 1);
      if (status != ERROR_SUCCESS) return status;
    }
  }
  const NTSTATUS deleted = ::NtDeleteKey(key);
  return deleted >= 0 ? ERROR_SUCCESS : static_cast<LONG>(::RtlNtStatusToDosError(deleted));
}

const char* JudgeOpenKey(HKEY key) {
  DWORD size = 0;
  constexpr SECURITY_INFORMATION kWhat = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (::RegGetKeySecurity(key, kWhat, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER || size == 0) {
    return "cannot be read";
  }
  UniqueLocalMemory descriptor(::LocalAlloc(LPTR, size));
  if (!descriptor || ::RegGetKeySecurity(key, kWhat, descriptor.get(), &size) != ERROR_SUCCESS) return "cannot be read";
  return WhyKeyIsForeign(descriptor.get());
}

}  // namespace

const wchar_t kProtectedKeySddl[] = L"O:BAD:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;BU)";

const char* WhyKeyIsForeign(PSECURITY_DESCRIPTOR descriptor) {
  return WhyOthersMayChange(descriptor, kKeyChangeRights);
}

ProtectedKey OpenProtectedKey(const std::wstring& path, REGSAM access, bool create, ForeignKey foreign) {
  ProtectedKey result;
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedKeySddl, SDDL_REVISION_1, &raw, nullptr)) {
    result.error = static_cast<LONG>(::GetLastError());
    return result;
  }
  UniqueLocalMemory descriptor(raw);
  // A key that is the program's own (new, or judged so) gets the descriptor
  // set again and is handed over.
  auto adopt = [&](UniqueRegistryKey key) {
    const LONG set = ::RegSetKeySecurity(key.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, raw);
    result.error = set;
    if (set == ERROR_SUCCESS) result.key = std::move(key);
    return std::move(result);
  };
  SECURITY_ATTRIBUTES attributes{sizeof attributes, raw, FALSE};
  // Bounded: a key put back each time it is deleted leaves the run without
  // it, never in a loop.
  for (int round = 0; round < 3; ++round) {
    HKEY opened = nullptr;
    LONG status =
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), REG_OPTION_OPEN_LINK, access | kKeepAccess, &opened);
    UniqueRegistryKey key(opened);
    if (status == ERROR_FILE_NOT_FOUND) {
      if (!create && result.remadeBecause == nullptr) {
        result.error = status;
        return result;
      }
      DWORD disposition = 0;
      status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK, access | kKeepAccess, &attributes,
                                 key.put(), &disposition);
      if (status != ERROR_SUCCESS) {
        result.error = status;
        return result;
      }
      // Set again: Wine puts the parent's inheritable entries in place of
      // the DACL handed to the creation, and it costs Windows nothing.
      if (disposition == REG_CREATED_NEW_KEY) return adopt(std::move(key));
      // Made by another party between the two calls: judged as found.
    } else if (status != ERROR_SUCCESS && status != ERROR_ACCESS_DENIED) {
      result.error = status;
      return result;
    }
    const char* why = !key ? "cannot be read" : IsRegistryLink(key.get()) ? "is a link" : JudgeOpenKey(key.get());
    if (why == nullptr) return adopt(std::move(key));  // the program's own
    result.remadeBecause = why;
    if (foreign == ForeignKey::Leave) {
      result.left = true;
      result.error = ERROR_ACCESS_DENIED;
      return result;
    }
    // Through the judged handle, never by its path again.
    status = key ? DeleteThrough(key.get(), 0) : ERROR_ACCESS_DENIED;
    key.reset();
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      result.error = status;
      return result;
    }
  }
  result.error = ERROR_ACCESS_DENIED;
  return result;
}

}  // namespace q760
