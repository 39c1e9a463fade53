#include "records/status_record.h"

#include "support/system_text.h"
#include "trust/log_folder.h"
#include "trust/protected_keys.h"

namespace q760 {
namespace {

LONG SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
  return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LONG SetNumber(HKEY key, const wchar_t* name, DWORD value) {
  return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

UniqueRegistryKey OpenStatusRecordKey(REGSAM access, LONG* error, const char** remadeBecause) {
  ProtectedKey opened = OpenProtectedKey(kStatusRecordKey, access, true);
  if (error != nullptr) *error = opened.error;
  if (remadeBecause != nullptr) *remadeBecause = opened.remadeBecause;
  return std::move(opened.key);
}

std::wstring RunLogFolder() {
  const std::wstring path = kResultFilePath;
  return PreparedLogFolder(path.substr(0, path.rfind(L'\\')));
}

bool WriteAttemptStarted(RunMode mode, const std::string& carriedVersion, int64_t nowMs) {
  UniqueRegistryKey key = OpenStatusRecordKey(KEY_SET_VALUE);
  if (!key) return false;
  LONG status = SetText(key.get(), L"LastAttemptTime", WideFromUtf8(UtcTimeText(nowMs)));
  if (status == ERROR_SUCCESS) status = SetText(key.get(), L"LastAttemptMode", WideFromUtf8(RunModeName(mode)));
  if (status == ERROR_SUCCESS) status = SetText(key.get(), L"LastAttemptVersion", WideFromUtf8(carriedVersion));
  if (status == ERROR_SUCCESS) status = SetText(key.get(), L"LogFolder", RunLogFolder());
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
  if (status == ERROR_SUCCESS) status = SetText(key.get(), L"LogFolder", WideFromUtf8(result.logFolder.value_or("")));
  // Last: a reader that sees the status sees the values that go with it.
  if (status == ERROR_SUCCESS) status = SetNumber(key.get(), L"LastAttemptStatus", static_cast<DWORD>(result.exitCode));
  if (status == ERROR_SUCCESS) status = ::RegFlushKey(key.get());
  return status == ERROR_SUCCESS;
}

bool WriteCheckRecord(const RunResult& result) {
  // A check deletes and remakes no key: one another party could write stays
  // as it is, without the check's values.
  UniqueRegistryKey key = std::move(OpenProtectedKey(kStatusRecordKey, KEY_SET_VALUE, true, ForeignKey::Leave).key);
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
