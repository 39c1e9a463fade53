#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace q760 {

// Capacities of the fixed buffers the companion-service removal works with.
// A configured path that does not fit makes the operation fail: a cut path
// could name a different program.
constexpr size_t kServiceExePathMaxBytes = 519;   // narrow, from the service configuration
constexpr size_t kServiceExePathMaxWide = 259;    // wide copy used for the process match

constexpr uint32_t kServiceStopLimitMs = 30000;
constexpr uint32_t kServiceKillPauseMs = 1000;
// The shortest pause between two status queries after a stop request.
constexpr uint32_t kServiceMinPollMs = 100;

// While the service is already stopping: a tenth of its wait hint, kept
// between one and ten seconds so the manager is neither hammered nor
// left unpolled.
uint32_t StopPendingPollMs(uint32_t waitHintMs);

// After a stop request of our own: the wait hint the service last reported,
// as it asks, but ending just past the stop limit at the latest (a hint of
// minutes, or INFINITE, would otherwise hold the exit far beyond it; one
// more query is then made before giving up) and never shorter than
// kServiceMinPollMs (a hint of 0 would query without pause).
uint32_t StopRequestedPollMs(uint32_t waitHintMs, uint32_t startTick, uint32_t nowTick);

// Whether more than the stop limit has passed since `startTick`; the tick
// count wraps after 49.7 days, so the difference is taken unsigned.
bool StopLimitPassed(uint32_t startTick, uint32_t nowTick);

// The executable's file name, lower-cased, from a service's configured
// command: surrounding quotes and any arguments are removed, then the text
// after the last backslash is taken. Empty when there is no backslash (no
// full path) or nothing is left. Wide text, ASCII letters folded.
std::wstring ServiceExeFileName(const std::wstring& configuredPath);

// The parameter text for the command interpreter that removes the program's
// own file after the process has ended. `quotedPath` is the path already in
// double quotes; `systemFolder` is the system folder, where the helper it
// calls is taken from by full path (a bare name would be searched for in
// the current folder and along PATH first). The file of a running program
// cannot be deleted, and the process may take a moment to end, so the
// interpreter waits about two seconds (loopback ping) before each attempt
// and tries up to 15 times (about 30 s), leaving as soon as the file is
// gone. No "@(": Wine's interpreter misreads it.
std::wstring SelfDeleteParameters(const std::wstring& quotedPath, const std::wstring& systemFolder);

// Whether the command interpreter would expand part of `path` as an
// environment variable ("%NAME%"), so that the command it runs would name
// another file. Such a path is never handed to it.
bool InterpreterWouldExpand(const std::wstring& path);

}  // namespace q760
