// The interrupted-update journal in the run: an entry goes in before the
// module is reset into download mode (or before a module found there is
// flashed), and goes when the module answers in normal mode. A run that
// finds the module in download mode lets the entry decide whether it may
// write it again without a person, and how often that was tried.
#include <windows.h>

#include <cstdio>

#include "app/run/exit_point.h"
#include "app/run/update_flow.h"
#include "firmware/container_digest.h"
#include "records/journal_store.h"
#include "support/app_log.h"
#include "support/exit_route.h"
#include "support/run_mode.h"

namespace q760 {
namespace {

std::wstring UtcNow() {
  SYSTEMTIME now{};
  ::GetSystemTime(&now);
  wchar_t text[32];
  std::swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return text;
}

// The journal's entry, with a line for what could not be read.
std::optional<JournalEntry> ReadJournalEntry() {
  const JournalRead read = ReadJournal();
  if (!read.distrusted.empty()) APPLOG("%s", read.distrusted.c_str());
  switch (read.kind) {
    case JournalRead::Kind::Failed:
      APPLOG("The journal could not be read, error=%ld; it counts as empty", static_cast<long>(read.error));
      break;
    case JournalRead::Kind::Unreadable:
      APPLOG("The journal holds no whole entry; it counts as empty");
      break;
    case JournalRead::Kind::Absent:
    case JournalRead::Kind::Entry:
      break;
  }
  return read.entry;
}

}  // namespace

void UpdateFlow::DecideOnModuleInDownloadMode() {
  run_.ContainerSha256 = CarriedContainerSha256();
  run_.journalEntry = ReadJournalEntry();
  KeepCompanionForUnfinishedUpdate(run_.journalEntry.has_value());
  const std::optional<JournalEntry>& entry = run_.journalEntry;
  switch (DecideRecovery(ProcessRunMode(), entry, run_.ContainerSha256)) {
    case RecoveryDecision::Flash:
      if (entry) {
        APPLOG("Interrupted update in the journal (%ws): the carried firmware is written again",
               DescribeJournalEntry(*entry).c_str());
      }
      return;
    case RecoveryDecision::NoEntry:
      APPLOG("A module in download mode was seen; it is flashed again only in Normal mode, run by hand.");
      break;
    case RecoveryDecision::OtherContainer:
      APPLOG("The journal's interrupted update wrote another firmware (%ws, container SHA-256 %ws) than this "
             "program carries (container SHA-256 %ws); it is finished by the package that started it, or in Normal "
             "mode, run by hand.",
             entry->carriedVersion.c_str(), entry->containerSha256.c_str(), run_.ContainerSha256.c_str());
      break;
    case RecoveryDecision::BudgetSpent:
      APPLOG("The interrupted update in the journal (%ws) was tried %u times: the budget is spent; a person should "
             "run the program by hand in Normal mode.",
             DescribeJournalEntry(*entry).c_str(), entry->attempt);
      break;
  }
  APPLOG("No device connected.exit=4");
  EndRun(ExitCode::NoValidDevice, ExitWay::Direct);
}

void UpdateFlow::WriteJournalEntry() {
  run_.ContainerSha256 = CarriedContainerSha256();
  const JournalEntry entry =
      NextJournalEntry(ReadJournalEntry(), run_.moduleInfo.IMEI, run_.moduleInfo.FwVersion, !run_.ModuleInDownloadMode,
                       run_.flsInfo.FlsVersion, run_.ContainerSha256, ProcessRunMode(), UtcNow());
  const LONG status = WriteJournal(entry);
  if (status != ERROR_SUCCESS) {
    APPLOG("The journal entry could not be written, error=%ld", static_cast<long>(status));
    return;
  }
  KeepCompanionForUnfinishedUpdate(true);
  APPLOG("Journal entry written: %ws", DescribeJournalEntry(entry).c_str());
}

void UpdateFlow::ClearJournalEntry() {
  const JournalRead read = ReadJournal();
  if (!read.distrusted.empty()) APPLOG("%s", read.distrusted.c_str());
  if (read.kind == JournalRead::Kind::Absent) {
    KeepCompanionForUnfinishedUpdate(false);
    return;
  }
  const LONG status = ClearJournal();
  if (status != ERROR_SUCCESS) {
    APPLOG("The journal entry could not be cleared, error=%ld", static_cast<long>(status));
    return;
  }
  KeepCompanionForUnfinishedUpdate(false);
  if (read.entry) {
    APPLOG("Journal entry cleared, the module answers in normal mode: %ws", DescribeJournalEntry(*read.entry).c_str());
  } else {
    APPLOG("Journal entry cleared, the module answers in normal mode");
  }
}

}  // namespace q760
