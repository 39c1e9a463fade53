#pragma once

#include <windows.h>

#include <string>

#include "support/handles.h"

namespace q760 {

// The log folder (C:\CorvaneLog) lies where any local user may create
// folders, and an elevated run writes into it. Only an elevated run makes
// or claims it, and it is held for the rest of the process, so that it can
// be neither renamed nor swapped for a link while the logs are written.

// The descriptor a new log folder gets: owned by Administrators (SYSTEM
// when the run is LocalSystem), set explicitly rather than left to the
// token's default owner, which a policy can make the user; full control for
// SYSTEM and Administrators, nothing for anyone else, nothing inherited
// from C:\. No Users entry: anyone who may open the folder or a file in it
// may hold it open, which would keep the run from holding it, stop the log
// or keep a stale result file in place.
std::wstring LogFolderSddl(bool localSystem);

// Whether a folder found there may be written into, from its attributes
// and its security descriptor (owner and DACL): no link, a folder, owned
// by Administrators or SYSTEM, and a DACL that lets nobody else write,
// delete or change it. nullptr when it may; otherwise why not (the words
// the log line uses).
const char* WhyLogFolderIsForeign(DWORD attributes, PSECURITY_DESCRIPTOR descriptor);

// Makes `folder`, or takes over the one there when it may be written into
// (and gives it today's DACL). One that may not (another owner, a DACL that
// lets others write or whose descriptor cannot be read, a link, a file) is
// never written into: it is renamed aside, as a link when it is one, under
// a new name next to it, and a fresh folder is made. When `folder` can be
// neither used nor moved aside (another party holds it open), the run makes
// a folder of its own beside it, `folder` + "-run-" + a suffix nobody can
// guess (PreparedLogFolder names it). Either way the folder is then held
// open without delete sharing until the process ends. The verdict is kept,
// so the program's two logs and its result file agree. False when no folder
// could be had: the run goes on without that log.
bool PrepareLogFolder(const std::wstring& folder);
// The same with the judge of a folder found in place given: what it returns
// for the open folder (nullptr when it may be written into). The program
// judges by attributes, owner and DACL; a test under Wine, which shows every
// folder as the user's, stands in for a folder an earlier run made.
using LogFolderJudge = const char* (*)(HANDLE folder);
bool PrepareLogFolder(const std::wstring& folder, LogFolderJudge judge);

// The folder the logs of `folder` go into (PrepareLogFolder): `folder`
// itself or the run's own folder; empty when there is none.
std::wstring PreparedLogFolder(const std::wstring& folder);

// The line that says what was moved aside or refused, once (empty when nothing was,
// or when it has been handed out already).
std::wstring TakeLogFolderNote();

// Opens (creating when absent) the log file `name` inside the prepared and
// held `folder`, by name relative to the held handle, so no path is looked
// up again. Refused like OpenLogFileNoFollow (trust/secure_files.h): a
// link, a folder, a file with a second name.
UniqueFileHandle OpenLogFileInFolder(const std::wstring& folder, const std::wstring& name, DWORD share);

}  // namespace q760
