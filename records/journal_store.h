#pragma once

// The interrupted-update journal in the registry: the string value "Entry"
// of HKLM\SOFTWARE\Corvane\Q760_FWUpdateTool\Journal, in the 64-bit view
// (KEY_WOW64_64KEY), below the status record's key and protected as it is.
// The entry's layout and the decisions taken from it: records/journal_rules.h.

#include <windows.h>

#include <optional>

#include "records/journal_rules.h"

namespace q760 {

struct JournalRead {
  enum class Kind {
    Absent,      // no entry
    Entry,       // `entry` holds it
    Unreadable,  // a value that is not a whole entry: counts as none
    Failed,      // the registry could not be read (`error`)
  };
  Kind kind = Kind::Absent;
  std::optional<JournalEntry> entry;
  LONG error = ERROR_SUCCESS;
};

JournalRead ReadJournal();

// Writes the entry as one value and flushes the key to disk before it
// returns, so that it survives the reset and a power cut right after.
// ERROR_SUCCESS once flushed.
LONG WriteJournal(const JournalEntry& entry);

// Deletes the entry and flushes. ERROR_SUCCESS also when there was none.
LONG ClearJournal();

}  // namespace q760
