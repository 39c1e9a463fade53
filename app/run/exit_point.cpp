#include "app/run/exit_point.h"

#include <atomic>
#include <cstdlib>

#include "app/program_version.h"
#include "records/run_records.h"
#include "support/app_log.h"
#include "support/exit_route.h"
#include "support/run_mode.h"
#include "support/system_text.h"

namespace q760 {
namespace {

std::atomic<const RunFacts*>& AttachedFacts() {
  static std::atomic<const RunFacts*> facts{nullptr};
  return facts;
}

// What records/ gets of this run's end. The exit line is the last record
// of this thread (every exit line is written by the thread that ends the
// run, right before it calls here), or the one reported ahead.
RunResult ResultOf(ExitCode code, const RunFactsSnapshot& facts, const std::string& exitLine) {
  RunResult result;
  result.program = kProgramVersion;
  result.mode = ProcessRunMode();
  result.exitCode = ToInt(code);
  result.exitName = ExitCodeName(code);
  if (!exitLine.empty()) result.message = Utf8FromWide(WideFromSystemCodePage(exitLine));
  result.carriedVersion = facts.carriedVersion;
  result.moduleVersionBefore = facts.moduleVersionBefore;
  result.moduleVersionAfter = facts.moduleVersionAfter;
  result.imei = facts.imei;
  result.moduleFunctionBack = facts.moduleFunctionBack;
  result.startedFromWritableFolder = facts.startedFromWritableFolder;
  result.startedMs = ProcessStartUnixMs();
  result.endedMs = UnixMsNow();
  return result;
}

// Set once the run's end was reported ahead of the process's end.
std::atomic<bool>& ReportedAhead() {
  static std::atomic<bool> reported{false};
  return reported;
}

void Report(ExitCode code, const std::string& exitLine) {
  const RunFacts* attached = AttachedFacts();
  const RunFactsSnapshot facts = attached != nullptr ? attached->Snapshot() : RunFactsSnapshot{};
  RecordRunEnd(ResultOf(code, facts, exitLine), facts.elevated);
}

}  // namespace

void AttachRunFacts(const RunFacts& facts) { AttachedFacts() = &facts; }

void ReportRunEndAhead(ExitCode code, const char* exitLine) {
  if (ReportedAhead().exchange(true)) return;
  Report(code, exitLine);
}

void EndRun(ExitCode code, ExitWay way) {
  // (Two threads that end the run at once each report, as before.)
  if (!ReportedAhead().load()) Report(code, AppLog::LastRecordOnThisThread());
  if (way == ExitWay::CommonRoute) ExitWithCode(ToInt(code));
  std::exit(ToInt(code));
}

}  // namespace q760
