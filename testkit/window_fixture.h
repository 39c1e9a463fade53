#pragma once

// The real main window for a Windows-side test: made from its template by a
// flow that runs the start-up's gates only (the window alone, no stage), on
// its own modal loop on a thread of the test, as the product runs it.
//
//   class MainWindow : public testkit::WindowFixture {
//    protected:
//     static void SetUpTestSuite() { SetUpWindowSuite("C:\\q760_windowtest\\app.log"); }
//   };
//
// A suite that must prepare something before the window is made (the power
// adapter, the run mode) or skip without it overrides SetUp and calls
// StartWindow itself. Header only: the suites that use it link the
// program's code, the test kit does not.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/window/main_dialog.h"
#include "support/app_log.h"
#include "testkit/device_nodes.h"
#include "testkit/dialog_thread.h"

namespace q760::testkit {

class WindowFixture : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";

  // Once per suite: the common controls, and the module's device node,
  // without which the start-up's gates end the run. `logPath`: the log the
  // suite reads, where the program's log is then written (none: the log is
  // left as it is).
  static void SetUpWindowSuite(const char* logPath = nullptr) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    ASSERT_TRUE(AddDeviceNode(MakerModuleNode()));
    if (logPath != nullptr) {
      AppLog::Instance().SetPath(logPath);
      AppLog::Instance().Enable(true);
    }
  }
  static void SetUpTestSuite() { SetUpWindowSuite(); }

  void SetUp() override { StartWindow(); }
  void TearDown() override { ui_.Stop(); }

  // A new flow (start-up gates only) and its dialog, shown on its thread.
  void StartWindow() {
    flow_ = std::make_unique<UpdateFlow>();
    flow_->Settings().startupGatesOnly = true;
    dialog_ = std::make_unique<CFlashOneKeyMFCDlg>(*flow_);
    ASSERT_TRUE(ui_.Start([this] { dialog_->DoModal(); }, kCaption));
    window_ = ui_.Window();
  }

  HWND Item(int id) const { return ::GetDlgItem(window_, id); }

  std::unique_ptr<UpdateFlow> flow_;
  std::unique_ptr<CFlashOneKeyMFCDlg> dialog_;
  DialogThread ui_;
  HWND window_ = nullptr;
};

}  // namespace q760::testkit
