// The update phase's handlers on the real window: Next where nothing can be
// confirmed, and the stage messages that any program on the desktop can post.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_dialog.h"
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
    ::CreateDirectoryA("C:\\q760_updatetest", nullptr);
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

// A stray WM_UPDATE_FINISH (any program can post it) before a verified
// update must not clean up and report success; the verification's own
// hand-over does.
TEST_F(UpdatePhase, FinishMessageIsTakenOnlyAfterTheVerification) {
  const size_t before = LogLines().size();
  ::PostMessageW(window_, WM_UPDATE_FINISH, 0, 0);
  ui_.Run([] {});
  ::Sleep(200);
  EXPECT_EQ(LogLines().size(), before);
  EXPECT_TRUE(ui_.LoopRunning());
}

}  // namespace
}  // namespace q760
