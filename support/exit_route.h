#pragma once

namespace q760 {

constexpr const char* kCompanionServiceName = "CorvaneFirmwareUpdaterService";

// In Service mode: stop (or kill) and delete the companion service.
// In every other mode: nothing.
void StopAndDeleteService(const char* serviceName);

// The common way out. In Service mode it first removes the companion
// service's executable and arranges for this program's file to go.
[[noreturn]] void ExitWithCode(int code);

}  // namespace q760
