// The update phase's handlers on the real window: Next where nothing can be
// confirmed, and the stage messages that any program on the desktop can post.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/window/main_dialog.h"
#include "app/window/window_run_port.h"
#include "firmware/payload_extraction.h"
#include "flashing/download_command.h"
#include "support/app_log.h"
#include "support/environment_checks.h"
#include "support/housekeeping.h"
#include "support/run_mode.h"
#include "testkit/test_paths.h"
#include "testkit/tool_processes.h"
#include "testkit/window_driver.h"
#include "testkit/window_fixture.h"
#include "testkit/standins/standin_settings.h"

namespace q760 {
namespace {

std::vector<std::string> LogLines() { return testkit::ReadLogMessages(L"C:\\q760_updatetest\\app.log"); }

class UpdatePhase : public testkit::WindowFixture {
 protected:
  static void SetUpTestSuite() { SetUpWindowSuite("C:\\q760_updatetest\\app.log"); }
  void SetUp() override {
    ProcessRunMode() = RunMode::Normal;
    StartWindow();
    ui_.Run([this] { dialog_->ShowWarning(); });
  }
  void TearDown() override {
    ui_.Stop();
    ProcessRunMode() = RunMode::Normal;
  }
  // Clicks Next and waits until the window has handled it.
  void PressNext() {
    testkit::PressButton(window_, IDC_NEXT);
    ui_.Run([] {});
  }
};

// With nothing to confirm no stage can start: Next leaves the notice view,
// and with it Cancel, the way out.
TEST_F(UpdatePhase, NextWithNothingToConfirmLeavesTheWindowClosable) {
  dialog_->ConfirmStage = 0;
  PressNext();
  EXPECT_TRUE(testkit::ControlVisible(window_, IDC_CANCEL_BUTTON));
  EXPECT_TRUE(testkit::ControlEnabled(window_, IDC_CANCEL_BUTTON));
  EXPECT_FALSE(testkit::ControlVisible(window_, IDC_PROGRESS));
  EXPECT_EQ(dialog_->ConfirmStage, 0);
  EXPECT_EQ(LogLines().back(), "Next ignored, ConfirmStage=0");
}

// In the modes that start by themselves a click on the hidden button only
// shows the progress view.
TEST_F(UpdatePhase, NextInFactoryAndTestModeOnlyShowsTheProgressView) {
  for (RunMode mode : {RunMode::Factory, RunMode::Test}) {
    ui_.Run([this] { dialog_->SetProgressView(false); });
    ProcessRunMode() = mode;
    dialog_->ConfirmStage = 1;
    const size_t before = LogLines().size();
    PressNext();
    EXPECT_TRUE(testkit::ControlVisible(window_, IDC_PROGRESS));
    EXPECT_FALSE(testkit::ControlVisible(window_, IDC_CANCEL_BUTTON));
    EXPECT_EQ(LogLines().size(), before) << "no power check, no driver check";
  }
}

// The stage messages and the hidden Upgrade button can come from any
// program on the desktop. Posted while the warning shows (before Next, the
// AC check and the confirmation), none starts a stage; a stray
// WM_UPDATE_FINISH before a verified update must not clean up and report
// success either. Next then still runs the update as usual.
TEST_F(UpdatePhase, StageMessagesPostedOutOfTurnStartNothing) {
  const struct {
    const char* name;
    UINT message;
    WPARAM wparam;
    const char* line;  // the one line logged, if any
  } cases[] = {
      {"finish", WM_UPDATE_FINISH, 0, nullptr},
      {"driver", WM_INSTALL_DRIVER, 0, "WM_INSTALL_DRIVER ignored: not its stage"},
      {"download", WM_START_DOWNLOAD, 0, "WM_START_DOWNLOAD ignored: not its stage"},
      {"Upgrade", WM_COMMAND, MAKEWPARAM(IDC_UPGRADE, BN_CLICKED), "Upgrade ignored: not its stage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = LogLines().size();
    ::PostMessageW(window_, c.message, c.wparam, 0);
    ui_.Run([] {});
    ::Sleep(200);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), before + (c.line != nullptr ? 1 : 0));
    if (c.line != nullptr) {
      EXPECT_EQ(lines.back(), c.line);
    }
    EXPECT_TRUE(ui_.LoopRunning());
    EXPECT_FALSE(testkit::ControlVisible(window_, IDC_PROGRESS)) << "the download view came up";
  }
}

HANDLE WINAPI ThreadThatCannotStart(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD) {
  ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

DWORD WINAPI IdleThread(LPVOID) {
  ::Sleep(INFINITE);
  return 0;
}

// The first thread starts (idle, in place of the real routine, so that it
// cannot end the run first); the second cannot.
HANDLE WINAPI SecondThreadCannotStart(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                                      LPDWORD id) {
  static int calls = 0;
  if (++calls == 2) return ThreadThatCannotStart(nullptr, 0, nullptr, nullptr, 0, nullptr);
  return ::CreateThread(nullptr, 0, IdleThread, nullptr, 0, id);
}

// A thread of the run that cannot start would leave the run waiting for
// ever (an unattended caller with it): the run ends with that thread's
// failure code and a line naming the thread, within a bound. A cancel thread
// that cannot start cancels on the window's thread.
TEST(StageThreads, AThreadThatCannotStartEndsTheRunWithItsCode) {
  const struct {
    const char* name;
    RunSettings::ThreadStart start;
    void (*handle)(UpdateFlow& flow);
    int code;
    const char* line;
    const char* last;  // the run's last line
  } cases[] = {
      {"driver", ThreadThatCannotStart,
       [](UpdateFlow& flow) {
         flow.PostStage(NextStage::Driver);
         flow.OnInstallDriver();
       },
       12, "Cannot start the driver installation thread, error=8, exit=12", nullptr},
      {"download", ThreadThatCannotStart,
       [](UpdateFlow& flow) {
         flow.PostStage(NextStage::Download);
         flow.OnStartDownload();
       },
       17, "Cannot start the download thread, error=8, exit=17", nullptr},
      {"finishing", ThreadThatCannotStart,
       [](UpdateFlow& flow) {
         flow.PostStage(NextStage::Finish);
         flow.Run().UpdateVerified = true;
         flow.OnUpdateFinish();
       },
       20, "Cannot start the finishing thread, error=8, exit=20", nullptr},
      {"init-check", ThreadThatCannotStart, [](UpdateFlow& flow) { flow.StartTestModeThreads(); }, 9,
       "Cannot start the init-check thread, error=8, exit=9", nullptr},
      {"FLS", SecondThreadCannotStart, [](UpdateFlow& flow) { flow.StartTestModeThreads(); }, 6,
       "Cannot start the FLS inspection thread, error=8, exit=6", nullptr},
      {"cancel", ThreadThatCannotStart, [](UpdateFlow& flow) { flow.OnCancelButton(); }, 10,
       "Cannot start the cancel thread, error=8: the window's thread cancels", "Click the cancel button,exit=10."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each child makes the log folder itself: one that is there already is
    // not written to, and Wine shows any folder as the user's own.
    ::DeleteFileA("C:\\q760_stagethreads\\app.log");
    ::RemoveDirectoryA("C:\\q760_stagethreads");
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_EXIT(
        {
          AppLog::Instance().SetPath("C:\\q760_stagethreads\\app.log");
          AppLog::Instance().Enable(true);
          static UpdateFlow flow;
          static WindowRunPort port;
          port.Attach(nullptr);
          flow.AttachPort(port);
          flow.Settings().createThread = c.start;
          c.handle(flow);
          ::Sleep(10000);  // a run that neither ends nor hands over
          std::_Exit(99);
        },
        ::testing::ExitedWithCode(c.code), "");
    EXPECT_LT(::GetTickCount64() - start, 30000u) << "no bound";
    // (No ASSERT here: the child that runs a later case passes this point.)
    const auto lines = testkit::ReadLogMessages(L"C:\\q760_stagethreads\\app.log");
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    if (c.last != nullptr && !lines.empty()) {
      EXPECT_EQ(lines.back(), c.last);
    }
  }
}

// The download completed and the flash tool still runs, as it does until the
// verification has started. A verification thread that cannot start ends
// the tool first (it may still hold the module), then the run with 18.
TEST(StageThreads, VerificationThatCannotStartEndsTheFlashToolFirst) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"q760_verifystart\\";
  const std::wstring tool = folder + L"DownloadTool.exe";
  // A download that completes, then a tool that stays for 30 s (the module
  // is in download mode already, so the reset needs no channel).
  const std::wstring script = std::wstring(temp) + L"q760_verifystart_script.txt";
  const std::string lines =
      "print \"Please reboot your phone device\\r\\n\"\n"
      "pause 100\n"
      "print \"Device synchronized\\r\\n\"\n"
      "print \"Downloading files (1) of (1): DownLoadsw.fls\\r\\n\"\n"
      "print \" 100%\\r\\n\"\n"
      "print \"Success\\r\\nTotal time was 00:00:04\\r\\n\"\n"
      "pause 30000\n";
  ASSERT_TRUE(testkit::WriteFileBytes(script, lines));
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", script.c_str());
  ::DeleteFileA("C:\\q760_verifystart\\app.log");
  ::RemoveDirectoryA("C:\\q760_verifystart");

  const ULONGLONG start = ::GetTickCount64();
  EXPECT_EXIT(
      {
        // The log first: the payload's extraction writes to it.
        AppLog::Instance().SetPath("C:\\q760_verifystart\\app.log");
        AppLog::Instance().Enable(true);
        DeleteDirectory(folder.substr(0, folder.size() - 1));
        const ExtractionOutcome payload = ExtractPayload(folder, IsNativeWindows64());
        if (payload.kind != ExtractionOutcome::Kind::Done || payload.downloadToolPath != tool) std::_Exit(98);
        static UpdateFlow flow;
        static WindowRunPort port;
        port.Attach(nullptr);
        flow.AttachPort(port);
        flow.Run().Is64BitWindows = IsNativeWindows64();
        flow.Run().ModuleInDownloadMode = true;
        flow.Settings().progressAnimationStepMs = 0;
        flow.Settings().toolSilenceLimitMs = 15000;  // bounded, should the download never complete
        flow.Settings().createThread = ThreadThatCannotStart;
        std::wstring commandLine;
        BuildDownloadCommandLine(payload.flsFilePath, commandLine);
        flow.StartDownLoadProcess(payload.downloadToolPath, commandLine);
        std::_Exit(99);
      },
      ::testing::ExitedWithCode(18), "");
  // A tool left running would outlive the run by its 30 s pause (it holds
  // the death test's pipe as well).
  EXPECT_LT(::GetTickCount64() - start, 20000u) << "the flash tool outlived the run";
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", nullptr);
  EXPECT_EQ(testkit::CountProcessesRunning(tool), 0) << "the flash tool was left running";
  const auto log = testkit::ReadLogMessages(L"C:\\q760_verifystart\\app.log");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Cannot start the verification thread, error=8, exit=18");
  EXPECT_NE(std::find(log.begin(), log.end(), "Download Finished Successfully!"), log.end());
  DeleteDirectory(folder.substr(0, folder.size() - 1));
  ::DeleteFileW(script.c_str());
}

}  // namespace
}  // namespace q760
