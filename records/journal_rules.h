#pragma once

// The interrupted-update journal: one entry, written before the module is
// reset into download mode (or before a module found there is flashed), and
// what a later run may do with it. Portable: no windows.h. The store in the
// registry is records/journal_store.
//
// The entry is kept as one string value, so that writing it is one step: a
// power cut leaves the old value or the new one, never half an entry that
// counts. Its text ends with a line that marks it whole.

#include <optional>
#include <string>
#include <string_view>

#include "support/run_mode.h"

namespace q760 {

// Runs that flash from the same entry before the unattended modes give up
// and leave the module to a person.
constexpr unsigned kJournalAttemptBudget = 3;

struct JournalEntry {
  std::wstring imei;            // the module's, before the update; empty when not known
  std::wstring versionBefore;   // the module's firmware version before the update; empty when not known
  std::wstring carriedVersion;  // the firmware being written
  std::wstring containerSha256; // the carried container's, 64 lower-case hex digits
  RunMode mode = RunMode::Normal;
  unsigned attempt = 1;  // 1 at the first reset, one more for each run that flashes from the entry
  std::wstring time;     // UTC, "YYYY-MM-DDThh:mm:ssZ"
};

// The value's text. Module texts are cut to 64 characters and any control
// character in them becomes '?', so no field can break the layout.
std::wstring FormatJournalEntry(const JournalEntry& entry);

// The entry in `text`, or nothing when the text is not a whole entry of this
// layout (a value left by something else counts as no entry).
std::optional<JournalEntry> ParseJournalEntry(std::wstring_view text);

// The entry a run writes before its reset, or before it flashes a module it
// found in download mode. `previous` is what the journal held; the attempt
// counts on from it only for the same container. A module found in download
// mode cannot be asked who it is: its identity before the update is kept
// from `previous` (empty without one).
JournalEntry NextJournalEntry(const std::optional<JournalEntry>& previous, const std::wstring& imei,
                              const std::wstring& versionBefore, bool moduleIdentified,
                              const std::wstring& carriedVersion, const std::wstring& containerSha256, RunMode mode,
                              const std::wstring& time);

// What a run does that finds no module under its normal ID but the
// flash-mode device, given the journal's entry.
enum class RecoveryDecision {
  Flash,           // write the carried firmware again (Normal mode always)
  NoEntry,         // nothing says this program left it there: as without the journal
  OtherContainer,  // an entry for another firmware container
  BudgetSpent,     // the same container, already tried kJournalAttemptBudget times
};
RecoveryDecision DecideRecovery(RunMode mode, const std::optional<JournalEntry>& entry,
                                std::wstring_view carriedSha256);

// For the log line that names the entry: attempt, mode, time, module,
// versions and container.
std::wstring DescribeJournalEntry(const JournalEntry& entry);

// For the window: when the interrupted update started, "<date> <time> UTC".
std::wstring ReadableStartTime(const JournalEntry& entry);

}  // namespace q760
