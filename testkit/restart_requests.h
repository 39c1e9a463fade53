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

}  // namespace q760::testkit
