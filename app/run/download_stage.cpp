// The download stage: the flash tool runs with the carried container, its
// output streams into the output box and drives the stage machine, which
// resets the module, moves the progress bar and decides the outcome. A
// finished download starts the verification; every failure ends the process.
#include <windows.h>

#include <algorithm>
#include <string>

#include "app/run/exit_point.h"
#include "app/texts/ui_texts.h"
#include "app/run/update_flow.h"
#include "flashing/download_command.h"
#include "flashing/download_run.h"
#include "records/run_records.h"
#include "records/status_record.h"
#include "support/run_mode.h"
#include "support/app_log.h"
#include "support/exit_route.h"
#include "support/waits.h"

namespace q760 {
namespace {

// From here the module may hold no working firmware until this run ends:
// the status record says an attempt started (and is on disk), so that a
// crash or a power cut never leaves an older run's outcome standing.
void RecordAttemptStarted(const UpdateRun& run) {
  const RunFactsSnapshot facts = run.facts.Snapshot();
  if (facts.elevated) WriteAttemptStarted(ProcessRunMode(), facts.carriedVersion.value_or(""), UnixMsNow());
}

// The output box shows this many characters at most (a normal run whole;
// the box's own default, about 32 K, is not enough for that).
constexpr size_t kOutputBoxLimit = 256 * 1024;
// A log record holds 1024 bytes; "Full log:" and the record's end need some.
constexpr size_t kFullLogPieceBytes = 1000;

TextId StatusText(ToolStatus status) {
  switch (status) {
    case ToolStatus::CreatePipe: return IDS_STATUS_CREATE_PIPE;
    case ToolStatus::ProcessStart: return IDS_STATUS_PROCESS_START;
    case ToolStatus::RestartingModule: return IDS_STATUS_RESTARTING_MODULE;
    case ToolStatus::RestartModuleFail: return IDS_STATUS_RESTART_MODULE_FAIL;
    case ToolStatus::RestartModuleSuccess: return IDS_STATUS_RESTART_MODULE_SUCCESS;
    case ToolStatus::Synchronized: return IDS_STATUS_SYNCHRONIZED;
    case ToolStatus::Downloading: return IDS_STATUS_DOWNLOADING;
    case ToolStatus::DownloadSuccess: return IDS_STATUS_DOWNLOAD_SUCCESS;
    case ToolStatus::DownloadFinished: return IDS_STATUS_DOWNLOAD_FINISHED;
    case ToolStatus::VerifyDevice: return IDS_STATUS_VERIFY_DEVICE;
    case ToolStatus::RestartTimeout: return IDS_STATUS_RESTART_TIMEOUT;
    case ToolStatus::SendDataFail: return IDS_STATUS_SEND_DATA_FAIL;
    case ToolStatus::DownloadFail: return IDS_STATUS_DOWNLOAD_FAIL;
  }
  return IDS_STATUS_DOWNLOAD_FAIL;
}

std::wstring Widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

// What the download run shows and asks for, done through the run port from
// the download thread (each call is done on the window before it returns).
class PortDownloadView : public DownloadView {
 public:
  PortDownloadView(UpdateFlow& flow, RunPort& port, DWORD animationStepMs)
      : flow_(flow), port_(port), animationStepMs_(animationStepMs) {}

  bool ResetModule() override { return flow_.ResetModule(); }
  void Status(ToolStatus status) override {
    // The output that led to the new status comes first.
    if (all_ != nullptr) ShowPending();
    lastProgressText_ = -1;
    port_.ShowStatus(StatusText(status));
  }
  void Log(const char* message) override { APPLOG("%s", message); }
  void Progress(int position) override {
    SetBar(position);
    ShowPercent(position);
  }
  void Animate(int from, int to) override {
    for (int p = from; p <= to; ++p) {
      SetBar(p);
      ShowPercent(p);
      ::Sleep(animationStepMs_);
    }
  }

  // The box's own limit (about 32 K characters) would stop it taking text
  // early in a normal run.
  void OutputStarts() override { port_.LimitOutput(kOutputBoxLimit); }

  // The tool's whole output as the machine keeps it; the output box shows it.
  void Watch(const ToolOutputText& all) override { all_ = &all; }

  // After each read: the box is brought up to date every showEveryMs_ while
  // the tool keeps printing.
  void Gathered() override {
    if (::GetTickCount64() - lastShown_ >= showEveryMs_) ShowPending();
  }

  // Puts what was gathered into the output box, after what it holds. The
  // box costs the window a measurable time per character it takes in, so it
  // is not fed read by read: the read loop calls this whenever the tool
  // pauses, every status change calls it first, and a steady stream brings
  // it here every showEveryMs_. So output shows at once, always before the
  // status it led to. The box keeps the history up to its limit; only there
  // is its oldest part cut.
  void ShowPending() override {
    const ULONGLONG started = ::GetTickCount64();
    lastShown_ = started;
    if (all_ == nullptr || all_->Size() <= shown_) return;
    const size_t fresh = all_->Size() - shown_;
    const size_t length = port_.OutputLength();
    if (length + fresh > kOutputBoxLimit) {
      ShowNewest(*all_, kOutputBoxLimit * 3 / 4);
    } else {
      port_.AppendOutput(Widen(all_->Copy(shown_)), length);
    }
    shown_ = all_->Size();
    // A stream of megabytes would otherwise spend most of its time in the
    // box: the next look comes no sooner than keeps the box's share of the
    // time small.
    showEveryMs_ = std::max<ULONGLONG>(kShowEveryMs, kShowCostShare * (::GetTickCount64() - started));
  }

 private:
  static constexpr ULONGLONG kShowEveryMs = 500;
  static constexpr ULONGLONG kShowCostShare = 8;

  // The box holds a note that earlier output is not shown, then about the
  // last `keep` bytes of `all`, from a line start.
  void ShowNewest(const ToolOutputText& all, size_t keep) {
    const size_t from = all.Size() > keep ? all.Size() - keep : 0;
    std::string newest = all.Copy(from);
    if (from > 0) {
      const size_t lineEnd = newest.find('\n');
      if (lineEnd != std::string::npos && lineEnd + 1 < newest.size()) newest.erase(0, lineEnd + 1);
    }
    port_.ReplaceOutput(std::wstring(from > 0 ? UiText(IDS_OUTPUT_TRIMMED) : L"") + Widen(newest));
  }

  void SetBar(int position) {
    if (position == lastBar_) return;
    lastBar_ = position;
    port_.SetProgress(position);
  }

  void ShowPercent(int position) {
    if (position == lastProgressText_) return;  // the same text again changes nothing
    lastProgressText_ = position;
    port_.ShowFilledStatus(UiText(IDS_STATUS_DOWNLOADING_PERCENT, {std::to_wstring(position)}));
  }

  UpdateFlow& flow_;
  RunPort& port_;
  DWORD animationStepMs_;
  int lastProgressText_ = -1;
  int lastBar_ = -1;
  const ToolOutputText* all_ = nullptr;
  size_t shown_ = 0;  // bytes of all_ handed to the output box
  ULONGLONG lastShown_ = 0;
  ULONGLONG showEveryMs_ = kShowEveryMs;
};

[[noreturn]] void FailBeforeTheTool(RunPort& port, const std::wstring& status, const char* logFormat, DWORD error,
                                    ExitCode code) {
  port.ShowFilledStatus(status);
  port.ShowUpdateFailed();
  APPLOG(logFormat, error);
  ::Sleep(kFailurePauseMs);
  StopAndDeleteService(kCompanionServiceName);
  EndRun(code, ExitWay::CommonRoute);
}

[[noreturn]] void ToolCannotStart(RunPort& port, DWORD error) {
  FailBeforeTheTool(port, UiText(IDS_STATUS_TOOL_START_FAILED, {std::to_wstring(error)}), "CreateProcess DownloadTool fail,error:0x% x, exit=16", error,
                    ExitCode::DownloadToolStartFailed);
}

DWORD WINAPI CheckUpdateResultThread(LPVOID flow) {
  static_cast<UpdateFlow*>(flow)->ThreadCheckUpdateResult();
  return 0;
}

}  // namespace

DWORD WINAPI UpdateFlow::DownloadThreadProc(LPVOID parameter) {
  auto* flow = static_cast<UpdateFlow*>(parameter);
  std::wstring commandLine;
  if (!BuildDownloadCommandLine(flow->run_.FlsFilePath, commandLine)) {
    // Cutting the path would hand the tool another file's name.
    APPLOG("Download command line longer than %u characters: %ws", static_cast<unsigned>(kDownloadCommandLineMax),
           flow->run_.FlsFilePath.c_str());
    ToolCannotStart(*flow->port_, ERROR_FILENAME_EXCED_RANGE);
  }
  flow->StartDownLoadProcess(flow->run_.DownloadToolPath, commandLine);
  return 0;
}

bool UpdateFlow::ResetModule() {
  // The module is already where the tool wants it, and no channel reaches it.
  if (run_.ModuleInDownloadMode) {
    APPLOG("Module already in download mode: restart request answered without a command");
    return true;
  }
  if (!link_.HasChannel()) {
    port_->ShowStatus(IDS_STATUS_RESET_NO_DEVICE);
    return false;
  }
  // From the reset on, the module may be left in download mode: the next run
  // must find out that this program left it there.
  RecordAttemptStarted(run_);
  WriteJournalEntry();
  ReadFunctionBeforeReset();
  return link_.ResetModule(run_.moduleInfo.ModuleID);
}

bool UpdateFlow::StartDownLoadProcess(const std::wstring& toolPath, const std::wstring& commandLine) {
  APPLOG(" StartDownLoadProcess Enter");
  // A module found in download mode gets no reset: its attempt counts from here.
  if (run_.ModuleInDownloadMode) {
    RecordAttemptStarted(run_);
    WriteJournalEntry();
  }
  PortDownloadView view(*this, *port_, run_.settings.progressAnimationStepMs);
  DownloadRun download;
  // From here until the tool has ended, Cancel and closing the window are
  // refused (the tool would go on writing the module with nobody reading).
  flashToolRunning_ = true;
  port_->AllowLeaving(false);
  const DownloadResult result =
      download.Run(toolPath, commandLine, run_.settings.toolSilenceLimitMs, run_.settings.toolRunLimitMs,
                   run_.Is64BitWindows, view);
  if (result.kind == DownloadResult::Kind::PipeFailed || result.kind == DownloadResult::Kind::ToolNotStarted) {
    flashToolRunning_ = false;  // no tool runs
  }
  run_.DownloadProgressCount = result.progressCount;
  switch (result.kind) {
    case DownloadResult::Kind::PipeFailed:
      FailBeforeTheTool(*port_, UiText(IDS_STATUS_CREATE_PIPE_FAILED), "Create pipe fail,error:0x% x, exit=15", result.error,
                        ExitCode::PipeFailed);
    case DownloadResult::Kind::ToolNotStarted:
      ToolCannotStart(*port_, result.error);
    case DownloadResult::Kind::Completed: {
      run_.VerifyPhase = true;
      HANDLE verification = CreateRunThread(CheckUpdateResultThread, this);
      if (verification == nullptr) {
        // The tool may still hold the module: it is ended before the run
        // ends, never left behind writing or holding it.
        const DWORD error = ::GetLastError();
        download.EndTool();
        flashToolRunning_ = false;
        port_->ShowUpdateFailed();
        EndForThreadStart("verification", error, ExitCode::VerifyFailed, ExitWay::CommonRoute);
      }
      ::CloseHandle(verification);
      break;
    }
    case DownloadResult::Kind::Failed:
      break;
  }

  download.EndTool();
  flashToolRunning_ = false;
  port_->AllowLeaving(true);
  if (result.kind == DownloadResult::Kind::Failed) {
    port_->ShowUpdateFailed();
    ::Sleep(kFailurePauseMs);
    StopAndDeleteService(kCompanionServiceName);
    // The whole output, over as many records as it needs.
    SplitForLogRecords(result.output, kFullLogPieceBytes, [](std::string_view piece) {
      APPLOG("Full log:%.*s", static_cast<int>(piece.size()), piece.data());
    });
    APPLOG("Error happens during updating process,exit =17");
    EndRun(ExitCode::DownloadFailed, ExitWay::CommonRoute);
  }
  APPLOG("StartDownLoadProcess Done");
  return true;
}

}  // namespace q760
