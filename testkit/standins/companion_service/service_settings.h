#pragma once

// The stand-in companion service's scenario, per service name, under
// HKLM\Software\Q760Test\CompanionService\<service name>. Read when the
// service starts and again when it is asked to stop.
namespace q760::testkit::companion {

constexpr const wchar_t* kSettingsRoot = L"Software\\Q760Test\\CompanionService";

// DWORD: how the service answers a stop request.
constexpr const wchar_t* kStopMode = L"StopMode";
constexpr unsigned kStopAtOnce = 0;   // stopped at once (default)
constexpr unsigned kStopSlowly = 1;   // STOP_PENDING for SlowStopMs, then stopped
constexpr unsigned kRefuseStop = 2;   // does not accept stop requests at all
// DWORD: the wait hint reported while stopping slowly (ms).
constexpr const wchar_t* kStopWaitHint = L"StopWaitHint";
// DWORD: how long a slow stop stays pending (ms); 0xFFFFFFFF: for ever.
constexpr const wchar_t* kSlowStopMs = L"SlowStopMs";
constexpr unsigned kNeverStops = 0xFFFFFFFFu;

// DWORD 1: start the updater when the service starts.
constexpr const wchar_t* kStartProduct = L"StartProduct";
// SZ: the updater to start (default: Q760_FWUpdateTool.exe beside the service).
constexpr const wchar_t* kProductPath = L"ProductPath";
// SZ: its arguments (default "-ForService").
constexpr const wchar_t* kProductArgs = L"ProductArgs";
// SZ: a file that receives the updater's standard output (none by default).
constexpr const wchar_t* kStdoutPath = L"StdoutPath";
// SZ: "NAME=VALUE|NAME=VALUE...", added to the updater's environment (a
// service's own does not hold the test's; the flash tool stand-in finds the
// simulated module and its script through it).
constexpr const wchar_t* kProductEnvironment = L"ProductEnvironment";

// The journal, shared by every stand-in service in the prefix.
constexpr const wchar_t* kJournalFile = L"C:\\companion_service_journal.txt";
// The same events with the time (hh:mm:ss.mmm, local) and process ID of
// each, and the process's own end: the stand-in's trace, for a failure's
// output (testkit/failure_output.cpp).
constexpr const wchar_t* kTraceFile = L"C:\\companion_service_trace.txt";

}  // namespace q760::testkit::companion
