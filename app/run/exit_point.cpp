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
// of this thread: every exit line is written by the thread that ends the
// run, right before it calls here.
RunResult ResultOf(ExitCode code, const RunFactsSnapshot& facts) {
  RunResult result;
  result.program = kProgramVersion;
  result.mode = ProcessRunMode();
  result.exitCode = ToInt(code);
  result.exitName = ExitCodeName(code);
  const std::string line = AppLog::LastRecordOnThisThread();
  if (!line.empty()) result.message = Utf8FromWide(WideFromSystemCodePage(line));
  result.carriedVersion = facts.carriedVersion;
  result.moduleVersionBefore = facts.moduleVersionBefore;
  result.moduleVersionAfter = facts.moduleVersionAfter;
  result.imei = facts.imei;
  result.startedMs = ProcessStartUnixMs();
  result.endedMs = UnixMsNow();
  return result;
}

}  // namespace

void AttachRunFacts(const RunFacts& facts) { AttachedFacts() = &facts; }

void EndRun(ExitCode code, ExitWay way) {
  const RunFacts* attached = AttachedFacts();
  const RunFactsSnapshot facts = attached != nullptr ? attached->Snapshot() : RunFactsSnapshot{};
  RecordRunEnd(ResultOf(code, facts), facts.elevated);
  if (way == ExitWay::CommonRoute) ExitWithCode(ToInt(code));
  std::exit(ToInt(code));
}

}  // namespace q760
