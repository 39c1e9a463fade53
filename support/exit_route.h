#pragma once

#include <string>

namespace q760 {

constexpr const char* kCompanionServiceName = "CorvaneFirmwareUpdaterService";

// In Service mode: stop (or kill) and delete the companion service.
// In every other mode: nothing.
void StopAndDeleteService(const char* serviceName);

// The common way out. In Service mode it first removes the companion
// service's executable and arranges for this program's file to go.
[[noreturn]] void ExitWithCode(int code);

// While the journal holds an interrupted update, the companion service is
// what finishes it, at its next start: in Service mode the common route then
// leaves the service and both program files in place, and says so in one
// line on the way out. Set by the run whenever the journal's state changes.
void KeepCompanionForUnfinishedUpdate(bool keep);

// The part of the Service-mode exit that removes the companion service's
// executable from the folder of `programPath`, retried once after 1000 ms
// while the service's process is still on its way out.
void DeleteServiceExecutableBeside(const std::wstring& programPath);

}  // namespace q760
