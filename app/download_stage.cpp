// The download stage: the flash tool runs with the carried container, its
// output streams into the output box and drives the stage machine, which
// resets the module, moves the progress bar and decides the outcome. A
// finished download starts the verification; every failure ends the process.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "app/exit_code.h"
#include "app/main_dialog.h"
#include "flashing/download_command.h"
#include "flashing/tool_output_machine.h"
#include "flashing/tool_process.h"
#include "support/app_log.h"
#include "support/exit_route.h"
#include "support/housekeeping.h"

namespace q760 {
namespace {

constexpr DWORD kFailurePauseMs = 3000;
// A pause in the tool's output this long shows what it printed before it.
constexpr DWORD kShowPauseMs = 30;
// A log record holds 1024 bytes; "Full log:" and the record's end need some.
constexpr size_t kFullLogPieceBytes = 1000;
const wchar_t* const kOutputTrimmedNote =
    L"[Earlier output is not shown here; the program keeps all of it.]\r\n";

std::wstring Widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

// What the stage machine asks for, done on the window's controls from the
// download thread (each call is carried to the window's thread and done
// before it returns).
class WindowEvents : public ToolOutputEvents {
 public:
  explicit WindowEvents(CFlashOneKeyMFCDlg& dialog) : dialog_(dialog) {}

  bool ResetModule() override { return dialog_.ResetModule(); }
  void Status(const wchar_t* text) override {
    ShowPending();  // the output that led to the new status comes first
    lastProgressText_ = -1;
    ::SetWindowTextW(dialog_.statusLine, text);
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
      ::Sleep(dialog_.progressAnimationStepMs);
    }
  }

  // The tool's whole output as the machine keeps it; the output box shows it.
  void Watch(const std::string& all) { all_ = &all; }

  // After each read: the box is brought up to date every kShowEveryMs while
  // the tool keeps printing.
  void Gathered() {
    if (::GetTickCount64() - lastShown_ >= kShowEveryMs) ShowPending();
  }

  // Puts what was gathered into the output box. The box costs the window a
  // measurable time per line it takes in, so it is not fed read by read:
  // the read loop calls this whenever the tool pauses, every status change
  // calls it first, and a steady stream brings it here every kShowEveryMs.
  // So output shows at once, always before the status it led to, and many
  // megabytes stream through at the pipe's pace. What arrives faster than a
  // person can read is shown by its newest part only.
  void ShowPending() {
    lastShown_ = ::GetTickCount64();
    if (all_ == nullptr || all_->size() == shown_) return;
    const std::string_view all(*all_);
    const std::string_view fresh = all.substr(shown_);
    shown_ = all.size();
    HWND box = dialog_.outputBox;
    const size_t length = static_cast<size_t>(::SendMessageW(box, WM_GETTEXTLENGTH, 0, 0));
    if (fresh.size() > kBurstBytes || length + fresh.size() > CFlashOneKeyMFCDlg::kOutputBoxLimit) {
      ShowNewest(all, fresh.size() > kBurstBytes ? kBurstShownBytes : CFlashOneKeyMFCDlg::kOutputBoxLimit / 4);
      return;
    }
    const std::wstring text = Widen(fresh);
    ::SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    ::SendMessageW(box, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }

 private:
  static constexpr ULONGLONG kShowEveryMs = 500;
  // More than this since the last look is a stream no one reads line by
  // line; the box then shows its newest kBurstShownBytes.
  static constexpr size_t kBurstBytes = 8 * 1024;
  static constexpr size_t kBurstShownBytes = 4 * 1024;

  // The box holds a note that earlier output is not shown, then about the
  // last `keep` bytes of `all`, from a line start.
  void ShowNewest(std::string_view all, size_t keep) {
    size_t from = all.size() > keep ? all.size() - keep : 0;
    if (from > 0) {
      const size_t lineStart = all.find('\n', from);
      if (lineStart != std::string_view::npos && lineStart + 1 < all.size()) from = lineStart + 1;
    }
    const std::wstring shown = std::wstring(from > 0 ? kOutputTrimmedNote : L"") + Widen(all.substr(from));
    HWND box = dialog_.outputBox;
    ::SetWindowTextW(box, shown.c_str());
    const LRESULT end = ::SendMessageW(box, WM_GETTEXTLENGTH, 0, 0);
    ::SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(end), end);
    ::SendMessageW(box, EM_SCROLLCARET, 0, 0);
  }

  void SetBar(int position) {
    if (position == lastBar_) return;
    lastBar_ = position;
    ::SendMessageW(dialog_.progressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  }

  void ShowPercent(int position) {
    if (position == lastProgressText_) return;  // the same text again changes nothing
    lastProgressText_ = position;
    wchar_t text[32];
    std::swprintf(text, 32, L"Downloading...%d%%", position);
    ::SetWindowTextW(dialog_.statusLine, text);
  }

  CFlashOneKeyMFCDlg& dialog_;
  int lastProgressText_ = -1;
  int lastBar_ = -1;
  const std::string* all_ = nullptr;
  size_t shown_ = 0;  // bytes of all_ handed to the output box
  ULONGLONG lastShown_ = 0;
};

[[noreturn]] void FailBeforeTheTool(CFlashOneKeyMFCDlg& dialog, const wchar_t* status, const char* logFormat,
                                    DWORD error, ExitCode code) {
  ::SetWindowTextW(dialog.statusLine, status);
  APPLOG(logFormat, error);
  ::Sleep(kFailurePauseMs);
  StopAndDeleteService(kCompanionServiceName);
  ExitWithCode(ToInt(code));
}

[[noreturn]] void ToolCannotStart(CFlashOneKeyMFCDlg& dialog, DWORD error) {
  wchar_t status[128];
  std::swprintf(status, 128, L"CreateProcess DownloadTool Failed:%u,Close and try again!", static_cast<unsigned>(error));
  FailBeforeTheTool(dialog, status, "CreateProcess DownloadTool fail,error:0x% x, exit=16", error,
                    ExitCode::DownloadToolStartFailed);
}

DWORD WINAPI CheckUpdateResultThread(LPVOID parameter) {
  static_cast<CFlashOneKeyMFCDlg*>(parameter)->ThreadCheckUpdateResult();
  return 0;
}

}  // namespace

DWORD WINAPI CFlashOneKeyMFCDlg::DownloadThreadProc(LPVOID parameter) {
  auto* dialog = static_cast<CFlashOneKeyMFCDlg*>(parameter);
  std::wstring commandLine;
  if (!BuildDownloadCommandLine(dialog->FlsFilePath, commandLine)) {
    // Cutting the path would hand the tool another file's name.
    APPLOG("Download command line longer than %u characters: %ws", static_cast<unsigned>(kDownloadCommandLineMax),
           dialog->FlsFilePath.c_str());
    ToolCannotStart(*dialog, ERROR_FILENAME_EXCED_RANGE);
  }
  dialog->StartDownLoadProcess(dialog->DownloadToolPath, commandLine);
  return 0;
}

bool CFlashOneKeyMFCDlg::StartDownLoadProcess(const std::wstring& toolPath, const std::wstring& commandLine) {
  APPLOG(" StartDownLoadProcess Enter");
  ::SetWindowTextW(statusLine, L"Create Download Pipe ...");

  ToolProcess tool;
  if (const DWORD error = tool.CreatePipe(); error != 0) {
    FailBeforeTheTool(*this, L"Create pipe fail,Close and try again!", "Create pipe fail,error:0x% x, exit=15", error,
                      ExitCode::PipeFailed);
  }
  if (const DWORD error = tool.Start(toolPath, commandLine); error != 0) ToolCannotStart(*this, error);
  APPLOG("Download Process start...");
  ::SetWindowTextW(statusLine, L"Download Process start...");

  // The box's own limit (about 32 K characters) would stop it taking text
  // early in a normal run.
  ::SendMessageW(outputBox, EM_SETLIMITTEXT, kOutputBoxLimit, 0);
  WindowEvents events(*this);
  ToolOutputMachine machine(events);
  events.Watch(machine.AllOutput());
  const ToolProcess::ReadEnd end = tool.Read(
      [&](std::string_view chunk) {
        machine.Feed(chunk);
        events.Gathered();
        DownloadProgressCount = machine.ProgressCount();
        return machine.Outcome() == DownloadOutcome::Running;
      },
      toolSilenceLimitMs, [&] { events.ShowPending(); }, kShowPauseMs);
  if (end == ToolProcess::ReadEnd::ToolEnded) machine.EndOfOutput();
  if (end == ToolProcess::ReadEnd::Silent) machine.GiveUp();
  events.ShowPending();
  DownloadProgressCount = machine.ProgressCount();

  if (machine.Outcome() == DownloadOutcome::Completed) {
    VerifyPhase = true;
    HANDLE verify = ::CreateThread(nullptr, 0, CheckUpdateResultThread, this, 0, nullptr);
    if (verify != nullptr) ::CloseHandle(verify);
  }

  // The tool's own exit code is never read; it is ended in any case.
  tool.Terminate();
  KillProcessByName(L"DownloadTool.exe");
  if (machine.Outcome() == DownloadOutcome::Failed) {
    ::Sleep(kFailurePauseMs);
    StopAndDeleteService(kCompanionServiceName);
    // The whole output, over as many records as it needs.
    for (std::string_view piece : SplitForLogRecords(machine.AllOutput(), kFullLogPieceBytes)) {
      APPLOG("Full log:%.*s", static_cast<int>(piece.size()), piece.data());
    }
    APPLOG("Error happens during updating process,exit =17");
    ExitWithCode(ToInt(ExitCode::DownloadFailed));
  }
  APPLOG("StartDownLoadProcess Done");
  return true;
}

}  // namespace q760
