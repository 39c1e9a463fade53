#include "records/journal_store.h"

#include <string>

#include "records/status_record.h"
#include "support/handles.h"
#include "trust/protected_keys.h"

namespace q760 {
namespace {

constexpr const wchar_t* kJournalKey = L"SOFTWARE\\Corvane\\Q760_FWUpdateTool\\Journal";
constexpr const wchar_t* kEntryValue = L"Entry";
// An entry is a few hundred characters; anything far longer is not one.
constexpr DWORD kEntryMaxBytes = 4096;

std::string DistrustLine(const char* key, const ProtectedKey& opened) {
  return std::string("The key ") + key + " " + opened.remadeBecause +
         (opened.left ? "; it was left as it is"
                      : opened.key ? "; it was deleted and made again" : "; it could not be deleted") +
         ", and no journal entry of it is used";
}

}  // namespace

JournalRead ReadJournal(ForeignKey foreign) {
  JournalRead read;
  // The status record's key first: the journal's lies below it and goes
  // with it.
  const ProtectedKey record = OpenProtectedKey(kStatusRecordKey, KEY_QUERY_VALUE, false, foreign);
  if (record.remadeBecause != nullptr) {
    read.distrusted = DistrustLine("HKLM\\SOFTWARE\\Corvane\\Q760_FWUpdateTool", record);
    if (record.key || record.left) return read;  // nothing below it any more, or nothing of it used
  }
  ProtectedKey opened = OpenProtectedKey(kJournalKey, KEY_QUERY_VALUE, false, foreign);
  if (opened.remadeBecause != nullptr && read.distrusted.empty()) {
    read.distrusted = DistrustLine("HKLM\\SOFTWARE\\Corvane\\Q760_FWUpdateTool\\Journal", opened);
  }
  if (!read.distrusted.empty()) return read;  // whatever it held counts as none
  LONG status = opened.error;
  if (status == ERROR_FILE_NOT_FOUND) return read;
  if (status != ERROR_SUCCESS) {
    read.kind = JournalRead::Kind::Failed;
    read.error = status;
    return read;
  }
  UniqueRegistryKey key = std::move(opened.key);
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
  // The status record's key first (made, or judged and made again), then
  // the journal's below it, each with the explicit descriptor.
  LONG status = ERROR_SUCCESS;
  const UniqueRegistryKey record = OpenStatusRecordKey(KEY_CREATE_SUB_KEY, &status);
  if (!record) return status;
  ProtectedKey opened = OpenProtectedKey(kJournalKey, KEY_SET_VALUE, true);
  if (!opened.key) return opened.error;
  const UniqueRegistryKey key = std::move(opened.key);
  const std::wstring text = FormatJournalEntry(entry);
  status = ::RegSetValueExW(key.get(), kEntryValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return status;
  return ::RegFlushKey(key.get());
}

LONG ClearJournal() {
  // A key that was another party's is deleted by the open: no entry is left.
  ProtectedKey opened = OpenProtectedKey(kJournalKey, KEY_SET_VALUE, false);
  if (opened.error == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (!opened.key) return opened.error;
  const UniqueRegistryKey key = std::move(opened.key);
  LONG status = ::RegDeleteValueW(key.get(), kEntryValue);
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  return ::RegFlushKey(key.get());
}

}  // namespace q760
