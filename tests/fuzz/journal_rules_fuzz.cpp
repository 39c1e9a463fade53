// Fuzzes the journal entry's parser: the registry value is read back as
// text that anything with administrator rights may have written.

#include "records/journal_rules.h"
#include "tests/fuzz/fuzz_wide.h"

#include <algorithm>

namespace {

bool HasControl(const std::wstring& text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = fuzz::DecodeWide(data, size);
  const auto entry = q760::ParseJournalEntry(text);
  if (entry) {
    FUZZ_CHECK(entry->attempt >= 1 && entry->attempt <= 999);
    FUZZ_CHECK(entry->containerSha256.size() == 64);
    // The parser takes only the layout the writer makes: a clean entry reads
    // back to the very text, and whatever it holds writes and reads back whole.
    const std::wstring again = q760::FormatJournalEntry(*entry);
    if (!HasControl(entry->imei) && !HasControl(entry->versionBefore) && !HasControl(entry->carriedVersion)) {
      FUZZ_CHECK(again == text);
    }
    const auto back = q760::ParseJournalEntry(again);
    FUZZ_CHECK(back);
    FUZZ_CHECK(q760::FormatJournalEntry(*back) == again);
    // A run's decision never depends on more than the entry.
    FUZZ_CHECK(q760::DecideRecovery(q760::RunMode::Normal, entry, entry->containerSha256) ==
               q760::RecoveryDecision::Flash);
  }
  // Any field text, the input's included, writes an entry that reads back.
  q760::JournalEntry written;
  written.imei = text;
  written.versionBefore = text;
  written.carriedVersion = text.empty() ? L"x" : text;
  written.containerSha256 = std::wstring(64, L'0');
  written.time = L"2026-01-01T00:00:00Z";
  const auto read = q760::ParseJournalEntry(q760::FormatJournalEntry(written));
  FUZZ_CHECK(read);
  FUZZ_CHECK(read->attempt == 1);
  return 0;
}
