#pragma once

// The interrupted-update journal in the registry: the string value "Entry"
// of HKLM\SOFTWARE\Corvane\Q760_FWUpdateTool\Journal, in the 64-bit view
// (KEY_WOW64_64KEY), below the status record's key and made with the same
// explicit descriptor (trust/protected_keys.h). A key found there that
// another party may own or write (an earlier version let the token decide
// the owner, which a policy can make the user) is deleted and made again,
// and its entry is never used: whoever could write it could have forged
// attempt 1 for ever, or hidden an interrupted update.
// The entry's layout and the decisions taken from it: records/journal_rules.h.

#include <windows.h>

#include <optional>
#include <string>

#include "records/journal_rules.h"
#include "trust/protected_keys.h"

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
  // The line that says a key was another party's and was made again, or
  // left as it is (its entry, if any, counts as none); empty when both keys
  // were the program's.
  std::string distrusted;
};

// `foreign`: what becomes of a key that another party could write (a check
// leaves it as it is).
JournalRead ReadJournal(ForeignKey foreign = ForeignKey::Remake);

// Writes the entry as one value and flushes the key to disk before it
// returns, so that it survives the reset and a power cut right after.
// ERROR_SUCCESS once flushed.
LONG WriteJournal(const JournalEntry& entry);

// Deletes the entry and flushes. ERROR_SUCCESS also when there was none.
LONG ClearJournal();

}  // namespace q760
