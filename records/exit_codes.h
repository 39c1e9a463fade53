#pragma once

// Every exit code in one table: its number, the name the result file
// carries, what it means to the software that manages many machines (its
// outcome class) and the Application-log event it is reported with. The
// name, the class, the event and the result file all read this table, and
// a code added without its row fails the static assertions below.

#include <cstddef>
#include <cstdint>

namespace q760 {

// Every terminal outcome has its own number: callers (a factory line, the
// update system, the companion service) read nothing else.
enum class ExitCode : int {
  Completed = 0,
  AlreadyRunning = 1,
  BadCommandLine = 2,
  NotAdministrator = 3,
  NoValidDevice = 4,
  UnsupportedOs = 5,
  FlsToolStartFailed = 6,
  NoUpdateNeeded = 7,
  WorkFolderFailed = 8,
  DeviceOpenFailed = 9,
  Cancelled = 10,
  NoFlsInfo = 11,
  DriverInstallerStartFailed = 12,
  DriverInstallAborted = 13,
  DriverNotFound = 14,
  PipeFailed = 15,
  DownloadToolStartFailed = 16,
  DownloadFailed = 17,
  VerifyFailed = 18,
  VerifyDeviceMissing = 19,
  DriverUninstallFailed = 20,
  WindowClosed = 21,
  // -Check only: the carried firmware applies; a module in download mode
  // that an unattended run would finish from the journal's entry.
  UpdateAvailable = 22,
  InterruptedUpdate = 23,
  // The firmware was written and verified, but the module's function (its
  // radio, its SIM) did not come back as it was before the reset.
  ModuleFunctionNotBack = 24,
  // Not a code: one past the last, so that the table's check below sees a
  // code that was added without its row.
  EndOfCodes
};

constexpr int ToInt(ExitCode code) { return static_cast<int>(code); }

// What a code tells fleet software to do (the deployment guide's advice):
// Success, done; Retry, run again later; Failure, running again unchanged
// will not help. Attention is a failure that no retry can mend although the
// update itself went through (the module needs a person): fleet software
// reads it as a failure, its event is a warning.
enum class OutcomeClass { Success, Retry, Failure, Attention };

// The values of EVENTLOG_*_TYPE.
enum class RunEventType : uint16_t {
  Error = 0x0001,
  Warning = 0x0002,
  Information = 0x0004,
};

struct ExitCodeRow {
  ExitCode code;
  const char* name;  // as the enumerator; the result file's exitName
  OutcomeClass outcome;
  RunEventType eventType;
  uint32_t eventId;
};

// One row per code, in the order of the numbers. The event's ID is 100 plus
// the code; its type is Information for a success, Error for a failure,
// and Warning for a retry and for Attention (the firmware was written).
inline constexpr ExitCodeRow kExitCodeTable[] = {
    {ExitCode::Completed, "Completed", OutcomeClass::Success, RunEventType::Information, 100},
    {ExitCode::AlreadyRunning, "AlreadyRunning", OutcomeClass::Retry, RunEventType::Warning, 101},
    {ExitCode::BadCommandLine, "BadCommandLine", OutcomeClass::Failure, RunEventType::Error, 102},
    {ExitCode::NotAdministrator, "NotAdministrator", OutcomeClass::Failure, RunEventType::Error, 103},
    {ExitCode::NoValidDevice, "NoValidDevice", OutcomeClass::Failure, RunEventType::Error, 104},
    {ExitCode::UnsupportedOs, "UnsupportedOs", OutcomeClass::Failure, RunEventType::Error, 105},
    {ExitCode::FlsToolStartFailed, "FlsToolStartFailed", OutcomeClass::Retry, RunEventType::Warning, 106},
    {ExitCode::NoUpdateNeeded, "NoUpdateNeeded", OutcomeClass::Success, RunEventType::Information, 107},
    {ExitCode::WorkFolderFailed, "WorkFolderFailed", OutcomeClass::Retry, RunEventType::Warning, 108},
    {ExitCode::DeviceOpenFailed, "DeviceOpenFailed", OutcomeClass::Retry, RunEventType::Warning, 109},
    {ExitCode::Cancelled, "Cancelled", OutcomeClass::Retry, RunEventType::Warning, 110},
    {ExitCode::NoFlsInfo, "NoFlsInfo", OutcomeClass::Retry, RunEventType::Warning, 111},
    {ExitCode::DriverInstallerStartFailed, "DriverInstallerStartFailed", OutcomeClass::Retry, RunEventType::Warning,
     112},
    {ExitCode::DriverInstallAborted, "DriverInstallAborted", OutcomeClass::Retry, RunEventType::Warning, 113},
    {ExitCode::DriverNotFound, "DriverNotFound", OutcomeClass::Retry, RunEventType::Warning, 114},
    {ExitCode::PipeFailed, "PipeFailed", OutcomeClass::Retry, RunEventType::Warning, 115},
    {ExitCode::DownloadToolStartFailed, "DownloadToolStartFailed", OutcomeClass::Retry, RunEventType::Warning, 116},
    {ExitCode::DownloadFailed, "DownloadFailed", OutcomeClass::Retry, RunEventType::Warning, 117},
    {ExitCode::VerifyFailed, "VerifyFailed", OutcomeClass::Failure, RunEventType::Error, 118},
    {ExitCode::VerifyDeviceMissing, "VerifyDeviceMissing", OutcomeClass::Retry, RunEventType::Warning, 119},
    {ExitCode::DriverUninstallFailed, "DriverUninstallFailed", OutcomeClass::Success, RunEventType::Information, 120},
    {ExitCode::WindowClosed, "WindowClosed", OutcomeClass::Retry, RunEventType::Warning, 121},
    {ExitCode::UpdateAvailable, "UpdateAvailable", OutcomeClass::Success, RunEventType::Information, 122},
    {ExitCode::InterruptedUpdate, "InterruptedUpdate", OutcomeClass::Retry, RunEventType::Warning, 123},
    {ExitCode::ModuleFunctionNotBack, "ModuleFunctionNotBack", OutcomeClass::Attention, RunEventType::Warning, 124},
};

constexpr size_t kExitCodeCount = sizeof kExitCodeTable / sizeof kExitCodeTable[0];

namespace exit_code_table_check {

constexpr bool EveryRowInItsPlace() {
  for (size_t i = 0; i < kExitCodeCount; ++i) {
    const ExitCodeRow& row = kExitCodeTable[i];
    if (ToInt(row.code) != static_cast<int>(i) || row.name == nullptr || row.name[0] == '\0') return false;
    if (row.eventId != 100 + i) return false;
  }
  return true;
}

}  // namespace exit_code_table_check

static_assert(kExitCodeCount == static_cast<size_t>(ToInt(ExitCode::EndOfCodes)),
              "every exit code needs its row in kExitCodeTable");
static_assert(exit_code_table_check::EveryRowInItsPlace(),
              "kExitCodeTable: row N is code N, named, with event 100 + N");

// The row of `code`; nullptr for a number that is no exit code of the
// program (the status the system gave a process that ended without one).
constexpr const ExitCodeRow* ExitCodeRowOf(int code) {
  return code >= 0 && static_cast<size_t>(code) < kExitCodeCount ? &kExitCodeTable[code] : nullptr;
}

// The code's name as the enumerator: fleet software reads it in the result
// file.
constexpr const char* ExitCodeName(ExitCode code) {
  const ExitCodeRow* row = ExitCodeRowOf(ToInt(code));
  return row != nullptr ? row->name : "";
}

}  // namespace q760
