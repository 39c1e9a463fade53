#pragma once

// The status record: the last attempt's outcome where a detection rule of
// fleet software looks for it, HKLM\SOFTWARE\Corvane\Q760_FWUpdateTool in
// the 64-bit view. Only an elevated run writes it.

#include <windows.h>

#include <string>

#include "records/result_file.h"
#include "records/run_result.h"
#include "support/handles.h"

namespace q760 {

constexpr const wchar_t* kStatusRecordKey = L"SOFTWARE\\Corvane\\Q760_FWUpdateTool";

// LastAttemptStatus while a run that has reset the module has not ended:
// a crash or a power cut then leaves this, never an older run's 0.
constexpr DWORD kAttemptStarted = 0xFFFFFFFF;

// Opens the status record's key in the 64-bit view (a 32-bit program under
// WoW64 too), made with the protected descriptor when absent (owner
// Administrators; full control for SYSTEM and Administrators, read for
// Users; the subkeys inherit it: trust/protected_keys.h). A key found there
// that another party may own or write is deleted with its subkeys (the
// journal's among them) and made again (`remadeBecause` says why). An
// empty key on failure; `error` gets the system's code.
UniqueRegistryKey OpenStatusRecordKey(REGSAM access, LONG* error = nullptr, const char** remadeBecause = nullptr);

// The folder this run logs into and writes its result file in (the
// protected log folder, made when absent, or the run's own beside it);
// empty when it has none.
std::wstring RunLogFolder();

// Before the module is reset (or a module found in download mode is
// flashed): this run's time, mode, carried version and log folder, and
// LastAttemptStatus = kAttemptStarted, flushed to disk.
bool WriteAttemptStarted(RunMode mode, const std::string& carriedVersion, int64_t nowMs);

// At the end: every value of the record, LastAttemptStatus last. The
// module's version is the one read at verification, else the one read at
// start-up; a run that read none leaves ModuleVersion as it is.
bool WriteStatusRecord(const RunResult& result);

// At the end of a -Check run: LastCheckTime, LastCheckResult (the exit
// code's name), ProgramVersion and ModuleVersion when it was read. The
// LastAttempt* values stay as the last update left them. A key another
// party could write is left as it is, without them.
bool WriteCheckRecord(const RunResult& result);

}  // namespace q760
