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
    lastProgressText_ = -1;
    ::SetWindowTextW(dialog_.statusLine, text);
  }
  void Log(const char* message) override { APPLOG("%s", message); }
  void Progress(int position) override {
    ::SendMessageW(dialog_.progressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    ShowPercent(position);
  }
  void Animate(int from, int to) override {
    for (int p = from; p <= to; ++p) {
      ::SendMessageW(dialog_.progressBar, PBM_SETPOS, static_cast<WPARAM>(p), 0);
      ShowPercent(p);
      ::Sleep(dialog_.progressAnimationStepMs);
    }
  }

  // Appends one read to the output box. The box holds a normal run whole;
  // past its limit it shows the newest part under a note.
  // `earlier` is everything before `chunk`.
  void Append(std::string_view chunk, const std::string& earlier) {
    const std::wstring text = Widen(chunk);
    HWND box = dialog_.outputBox;
    const LRESULT length = ::SendMessageW(box, WM_GETTEXTLENGTH, 0, 0);
    if (static_cast<size_t>(length) + text.size() > CFlashOneKeyMFCDlg::kOutputBoxLimit) {
      const size_t keep = CFlashOneKeyMFCDlg::kOutputBoxLimit / 2;
      const size_t from = earlier.size() > keep ? earlier.size() - keep : 0;
      const std::wstring shown = kOutputTrimmedNote + Widen(std::string_view(earlier).substr(from)) + text;
      ::SetWindowTextW(box, shown.c_str());
      const LRESULT end = ::SendMessageW(box, WM_GETTEXTLENGTH, 0, 0);
      ::SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(end), end);
      ::SendMessageW(box, EM_SCROLLCARET, 0, 0);
      return;
    }
    ::SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(length), length);
    ::SendMessageW(box, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }

 private:
  void ShowPercent(int position) {
    if (position == lastProgressText_) return;  // the same text again changes nothing
    lastProgressText_ = position;
    wchar_t text[32];
    std::swprintf(text, 32, L"Downloading...%d%%", position);
    ::SetWindowTextW(dialog_.statusLine, text);
  }

  CFlashOneKeyMFCDlg& dialog_;
  int lastProgressText_ = -1;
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

  WindowEvents events(*this);
  ToolOutputMachine machine(events);
  const ToolProcess::ReadEnd end = tool.Read(
      [&](std::string_view chunk) {
        events.Append(chunk, machine.AllOutput());
        machine.Feed(chunk);
        DownloadProgressCount = machine.ProgressCount();
        return machine.Outcome() == DownloadOutcome::Running;
      },
      toolSilenceLimitMs);
  if (end == ToolProcess::ReadEnd::ToolEnded) machine.EndOfOutput();
  if (end == ToolProcess::ReadEnd::Silent) machine.GiveUp();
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
