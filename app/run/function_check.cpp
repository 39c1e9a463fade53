// The module's function around the flash: read just before the reset, and
// after "Verify OK" asked again until what was there before is back. A
// module with the new version but its radio off or its SIM unseen leaves
// the notebook without a mobile network; the run does not call that
// updated.
#include <windows.h>

#include <string>

#include "app/run/update_flow.h"
#include "module/function_rule.h"
#include "support/app_log.h"

namespace q760 {
namespace {

constexpr char kLevelCommand[] = "AT+CFUN?";
constexpr char kSimCommand[] = "AT+CPIN?";
constexpr char kLevelMarker[] = "+CFUN:";
constexpr char kSimMarker[] = "+CPIN:";

void LogBefore(const char* command, const std::string& reply, const char* marker, bool compared) {
  APPLOG("Module function before the reset, %s: %s (%s)", command, AnswerForLog(reply, marker).c_str(),
         compared ? "compared after the update" : "not compared");
}

}  // namespace

void UpdateFlow::ReadFunctionBeforeReset() {
  const FunctionReplies replies = link_.ReadFunctionReplies();
  run_.functionBefore = FunctionFrom(replies);
  LogBefore(kLevelCommand, replies.level, kLevelMarker, LevelCompared(run_.functionBefore));
  LogBefore(kSimCommand, replies.sim, kSimMarker, SimCompared(run_.functionBefore));
}

bool UpdateFlow::WaitForModuleFunction() {
  const ModuleFunction& before = run_.functionBefore;
  if (CompareFunction(before, ModuleFunction{}) == FunctionReturn::NothingToCompare) {
    APPLOG("Module function: nothing read before the reset to compare");
    return true;
  }
  const DWORD limitMs = static_cast<DWORD>(run_.settings.functionWaitLimitSeconds) * 1000;
  const DWORD start = ::GetTickCount();
  for (;;) {
    const DWORD asked = ::GetTickCount();
    const FunctionReplies replies = link_.ReadFunctionReplies();
    // Unsigned arithmetic keeps the elapsed time right across a tick wrap.
    const DWORD elapsed = ::GetTickCount() - start;
    if (CompareFunction(before, FunctionFrom(replies)) == FunctionReturn::Back) {
      APPLOG("Module function back after %lu s: %s, %s", static_cast<unsigned long>(elapsed / 1000),
             AnswerForLog(replies.level, kLevelMarker).c_str(), AnswerForLog(replies.sim, kSimMarker).c_str());
      return true;
    }
    if (elapsed >= limitMs) {
      APPLOG("Module function not back: %s: %s, %s: %s", kLevelCommand,
             AnswerForLog(replies.level, kLevelMarker).c_str(), kSimCommand,
             AnswerForLog(replies.sim, kSimMarker).c_str());
      return false;
    }
    // The next question a second after this one was asked, never past the limit.
    const DWORD spent = ::GetTickCount() - asked;
    DWORD pause = spent < kFunctionAskEveryMs ? kFunctionAskEveryMs - spent : 0;
    if (pause > limitMs - elapsed) pause = limitMs - elapsed;
    ::Sleep(pause);
  }
}

}  // namespace q760
