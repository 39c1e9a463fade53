#include "records/journal_store.h"

#include <string>

#include "records/status_record.h"
#include "support/handles.h"

namespace q760 {
namespace {

constexpr const wchar_t* kJournalKey = L"SOFTWARE\\Corvane\\Q760_FWUpdateTool\\Journal";
constexpr const wchar_t* kEntryValue = L"Entry";
// An entry is a few hundred characters; anything far longer is not one.
constexpr DWORD kEntryMaxBytes = 4096;

}  // namespace

JournalRead ReadJournal() {
  JournalRead read;
  HKEY raw = nullptr;
  LONG status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kJournalKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &raw);
  if (status == ERROR_FILE_NOT_FOUND) return read;
  if (status != ERROR_SUCCESS) {
    read.kind = JournalRead::Kind::Failed;
    read.error = status;
    return read;
  }
  UniqueRegistryKey key(raw);
  std::wstring text(kEntryMaxBytes / sizeof(wchar_t) + 1, L'\0');
  DWORD type = 0;
  DWORD size = kEntryMaxBytes;
  status = ::RegQueryValueExW(key.get(), kEntryValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
  if (status == ERROR_FILE_NOT_FOUND) return read;
  if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && type != REG_SZ)) {
    read.kind = JournalRead::Kind::Unreadable;
    return read;
  }
  if (status != ERROR_SUCCESS) {
    read.kind = JournalRead::Kind::Failed;
    read.error = status;
    return read;
  }
  // The value may or may not hold its terminator.
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  read.entry = ParseJournalEntry(text);
  read.kind = read.entry ? JournalRead::Kind::Entry : JournalRead::Kind::Unreadable;
  return read;
}

LONG WriteJournal(const JournalEntry& entry) {
  HKEY raw = nullptr;
  // No descriptor of its own: the key takes the status record key's
  // protected, inheritable DACL, which that key gets here first (it may not
  // be there yet, or not yet with its descriptor).
  LONG status = ERROR_SUCCESS;
  const UniqueRegistryKey record = OpenStatusRecordKey(KEY_CREATE_SUB_KEY, &status);
  if (!record) return status;
  status = ::RegCreateKeyExW(record.get(), L"Journal", 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &raw, nullptr);
  if (status != ERROR_SUCCESS) return status;
  UniqueRegistryKey key(raw);
  const std::wstring text = FormatJournalEntry(entry);
  status = ::RegSetValueExW(key.get(), kEntryValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return status;
  return ::RegFlushKey(key.get());
}

LONG ClearJournal() {
  HKEY raw = nullptr;
  LONG status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kJournalKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &raw);
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  UniqueRegistryKey key(raw);
  status = ::RegDeleteValueW(key.get(), kEntryValue);
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  return ::RegFlushKey(key.get());
}

}  // namespace q760
