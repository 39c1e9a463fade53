#include "flashing/download_run.h"

#include "support/app_log.h"
#include "trust/running_copies.h"

namespace q760 {
namespace {

// A pause in the tool's output this long shows what it printed before it.
constexpr DWORD kShowPauseMs = 30;

}  // namespace

DownloadResult DownloadRun::Run(const std::wstring& toolPath, const std::wstring& commandLine,
                                DWORD silenceLimitMs, DWORD runLimitMs, bool windows64, DownloadView& view) {
  DownloadResult result;
  view.Status(ToolStatus::CreatePipe);
  if (const DWORD error = tool_.CreatePipe(); error != 0) {
    result.kind = DownloadResult::Kind::PipeFailed;
    result.error = error;
    return result;
  }
  const std::wstring workFolder = toolPath.substr(0, toolPath.rfind(L'\\') + 1);
  payload_ = HoldPayloadFor(PayloadChild::FlashTool, workFolder, windows64);
  if (!payload_.identical) {
    result.kind = DownloadResult::Kind::ToolNotStarted;
    result.error = kErrorInvalidImageHash;
    return result;
  }
  if (const DWORD error = tool_.Start(toolPath, commandLine, workFolder); error != 0) {
    result.kind = DownloadResult::Kind::ToolNotStarted;
    result.error = error;
    return result;
  }
  APPLOG("Download Process start...");
  view.Status(ToolStatus::ProcessStart);
  view.OutputStarts();

  ToolOutputMachine machine(view);
  view.Watch(machine.AllOutput());
  const ULONGLONG started = ::GetTickCount64();
  bool ranTooLong = false;
  const ToolProcess::ReadEnd end = tool_.Read(
      [&](std::string_view chunk) {
        machine.Feed(chunk);
        view.Gathered();
        if (machine.Outcome() != DownloadOutcome::Running) return false;
        ranTooLong = ::GetTickCount64() - started >= runLimitMs;
        return !ranTooLong;
      },
      silenceLimitMs, [&] { view.ShowPending(); }, kShowPauseMs);
  if (end == ToolProcess::ReadEnd::ToolEnded) machine.EndOfOutput();
  if (end == ToolProcess::ReadEnd::Silent) machine.GiveUp();
  if (ranTooLong) machine.GiveUpRunTooLong();
  view.ShowPending();

  result.progressCount = machine.ProgressCount();
  if (machine.Outcome() == DownloadOutcome::Completed) {
    result.kind = DownloadResult::Kind::Completed;
  } else {
    result.kind = DownloadResult::Kind::Failed;
    // Handed over, not copied: a failed run's output may be megabytes.
    result.output = machine.TakeAllOutput();
  }
  return result;
}

void DownloadRun::EndTool() {
  tool_.Terminate();
  KillProcessByName(L"DownloadTool.exe");
  payload_.held.clear();
}

}  // namespace q760
