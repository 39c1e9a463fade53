#include "records/status_record.h"

#include <sddl.h>

#include "support/system_text.h"

namespace q760 {
namespace {

// Inherited by the subkeys (the journal's among them). Users may read the
// record (detection rules run as anyone); only SYSTEM and Administrators
// may change it. The owner is Administrators, set here: the token's default
// owner may be the user (a policy can make it so), and an owner may always
// rewrite the DACL, with the Administrators group deny-only too.
constexpr const wchar_t* kRecordSecurity = L"O:BAD:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;BU)";

LONG SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
  return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LONG SetNumber(HKEY key, const wchar_t* name, DWORD value) {
  return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

UniqueRegistryKey OpenStatusRecordKey(REGSAM access, LONG* error) {
  LONG status = ERROR_INVALID_SECURITY_DESCR;
  UniqueRegistryKey key;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(kRecordSecurity, SDDL_REVISION_1, &descriptor,
                                                             nullptr)) {
    UniqueLocalMemory held(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStatusRecordKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                               access | WRITE_DAC | WRITE_OWNER | KEY_WOW64_64KEY, &attributes, key.put(), nullptr);
    // A key that was there already keeps the descriptor it had: set ours.
    if (status == ERROR_SUCCESS) {
      status = ::RegSetKeySecurity(key.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor);
    }
    if (status != ERROR_SUCCESS) key.reset();
  }
  if (error != nullptr) *error = status;
  return key;
}

bool WriteAttemptStarted(RunMode mode, const std::string& carriedVersion, int64_t nowMs) {
  UniqueRegistryKey key = OpenStatusRecordKey(KEY_SET_VALUE);
  if (!key) return false;
  LONG status = SetText(key.get(), L"LastAttemptTime", WideFromUtf8(UtcTimeText(nowMs)));
  if (status == ERROR_SUCCESS) status = SetText(key.get(), L"LastAttemptMode", WideFromUtf8(RunModeName(mode)));
  if (status == ERROR_SUCCESS) status = SetText(key.get(), L"LastAttemptVersion", WideFromUtf8(carriedVersion));
  if (status == ERROR_SUCCESS) status = SetNumber(key.get(), L"LastAttemptStatus", kAttemptStarted);
  // On disk before the module is reset: a power cut mid-flash keeps it.
  if (status == ERROR_SUCCESS) status = ::RegFlushKey(key.get());
  return status == ERROR_SUCCESS;
}

bool WriteStatusRecord(const RunResult& result) {
  UniqueRegistryKey key = OpenStatusRecordKey(KEY_SET_VALUE);
  if (!key) return false;
  const std::optional<std::string>& moduleVersion =
      result.moduleVersionAfter ? result.moduleVersionAfter : result.moduleVersionBefore;
  LONG status = SetText(key.get(), L"LastAttemptTime", WideFromUtf8(UtcTimeText(result.endedMs)));
  if (status == ERROR_SUCCESS) status = SetText(key.get(), L"LastAttemptMode", WideFromUtf8(RunModeName(result.mode)));
  if (status == ERROR_SUCCESS) {
    status = SetText(key.get(), L"LastAttemptVersion", WideFromUtf8(result.carriedVersion.value_or("")));
  }
  if (status == ERROR_SUCCESS && moduleVersion) {
    status = SetText(key.get(), L"ModuleVersion", WideFromUtf8(*moduleVersion));
  }
  if (status == ERROR_SUCCESS) status = SetText(key.get(), L"ProgramVersion", WideFromUtf8(result.program));
  // Last: a reader that sees the status sees the values that go with it.
  if (status == ERROR_SUCCESS) status = SetNumber(key.get(), L"LastAttemptStatus", static_cast<DWORD>(result.exitCode));
  if (status == ERROR_SUCCESS) status = ::RegFlushKey(key.get());
  return status == ERROR_SUCCESS;
}

bool WriteCheckRecord(const RunResult& result) {
  UniqueRegistryKey key = OpenStatusRecordKey(KEY_SET_VALUE);
  if (!key) return false;
  LONG status = ERROR_SUCCESS;
  if (result.moduleVersionBefore) status = SetText(key.get(), L"ModuleVersion", WideFromUtf8(*result.moduleVersionBefore));
  if (status == ERROR_SUCCESS) status = SetText(key.get(), L"ProgramVersion", WideFromUtf8(result.program));
  if (status == ERROR_SUCCESS) status = SetText(key.get(), L"LastCheckTime", WideFromUtf8(UtcTimeText(result.endedMs)));
  // Last: a reader that sees the result sees the values that go with it.
  if (status == ERROR_SUCCESS) status = SetText(key.get(), L"LastCheckResult", WideFromUtf8(result.exitName));
  if (status == ERROR_SUCCESS) status = ::RegFlushKey(key.get());
  return status == ERROR_SUCCESS;
}

}  // namespace q760
