// The update phase's handlers on the real window: Next where nothing can be
// confirmed, and the stage messages that any program on the desktop can post.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/window/main_dialog.h"
#include "app/window/window_run_port.h"
#include "support/app_log.h"
#include "support/run_mode.h"
#include "testkit/device_nodes.h"
#include "testkit/dialog_thread.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"

namespace q760 {
namespace {

constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";

std::vector<std::string> LogLines() { return testkit::ReadLogMessages(L"C:\\q760_updatetest\\app.log"); }

class UpdatePhase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    ASSERT_TRUE(testkit::AddDeviceNode(testkit::MakerModuleNode()));
    AppLog::Instance().SetPath("C:\\q760_updatetest\\app.log");
    AppLog::Instance().Enable(true);
  }
  void SetUp() override {
    ProcessRunMode() = RunMode::Normal;
    flow_ = std::make_unique<UpdateFlow>();
    flow_->Settings().startupGatesOnly = true;  // the window alone
    dialog_ = std::make_unique<CFlashOneKeyMFCDlg>(*flow_);
    ASSERT_TRUE(ui_.Start([this] { dialog_->DoModal(); }, kCaption));
    window_ = ui_.Window();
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

  std::unique_ptr<UpdateFlow> flow_;
  std::unique_ptr<CFlashOneKeyMFCDlg> dialog_;
  testkit::DialogThread ui_;
  HWND window_ = nullptr;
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

// A stage whose thread cannot start would leave the run waiting for ever
// (an unattended caller with it): the run ends with that stage's failure
// code and a line naming the thread.
TEST(StageThreads, AThreadThatCannotStartEndsTheRunWithItsStagesCode) {
  const struct {
    const char* name;
    NextStage stage;
    void (*handle)(UpdateFlow& flow);
    int code;
    const char* line;
  } cases[] = {
      {"driver", NextStage::Driver, [](UpdateFlow& flow) { flow.OnInstallDriver(); }, 12,
       "Cannot start the driver installation thread, error=8, exit=12"},
      {"download", NextStage::Download, [](UpdateFlow& flow) { flow.OnStartDownload(); }, 17,
       "Cannot start the download thread, error=8, exit=17"},
      {"finishing", NextStage::Finish,
       [](UpdateFlow& flow) {
         flow.Run().UpdateVerified = true;
         flow.OnUpdateFinish();
       },
       20, "Cannot start the finishing thread, error=8, exit=20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each child makes the log folder itself: one that is there already is
    // not written to, and Wine shows any folder as the user's own.
    ::DeleteFileA("C:\\q760_stagethreads\\app.log");
    ::RemoveDirectoryA("C:\\q760_stagethreads");
    EXPECT_EXIT(
        {
          AppLog::Instance().SetPath("C:\\q760_stagethreads\\app.log");
          AppLog::Instance().Enable(true);
          static UpdateFlow flow;
          static WindowRunPort port;
          port.Attach(nullptr);
          flow.AttachPort(port);
          flow.Settings().createThread = ThreadThatCannotStart;
          flow.PostStage(c.stage);
          c.handle(flow);
        },
        ::testing::ExitedWithCode(c.code), "");
    // (No ASSERT here: the child that runs a later case passes this point.)
    const auto lines = testkit::ReadLogMessages(L"C:\\q760_stagethreads\\app.log");
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
  }
}

}  // namespace
}  // namespace q760
