#pragma once

#include <string>

namespace q760::testkit {

// Wine answers a program's restart request (ExitWindowsEx) by starting its
// own "wineboot.exe", which for a forced restart ends every program in the
// prefix, the test included. This puts a recorder in its place for the
// programs started afterwards: the request is then only written down.
void RecordRestartRequests();

// The command line Wine gave the restart program ("" when none was asked
// for): "--kill" means forced; "--shutdown" would mean a shutdown, not a restart.
std::string RecordedRestartRequest();

// What the restart program found when it was started: the status record's
// LastAttemptStatus ("none" when absent), the result file's bytes, and its
// own start as a FILETIME value (0 when it was not started).
struct RestartSnapshot {
  std::string lastAttemptStatus;
  std::string resultFile;
  unsigned long long requestedAt = 0;
};
RestartSnapshot RecordedRestartSnapshot();

}  // namespace q760::testkit
