// The real program as people without a mouse or without sight use it. By
// keyboard alone, with keys typed through the system's input as a person
// types them: the focus starts on Cancel, Enter and Escape do nothing, Space
// presses the focused button, Tab reaches Next. What a screen reader is
// told, and the taskbar button's progress, recorded by the stand-in shell
// services registered under their real class IDs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "testkit/device_nodes.h"
#include "testkit/e2e_machine.h"
#include "testkit/log_order.h"
#include "testkit/process_runner.h"
#include "testkit/shell_standin/shell_standin_control.h"
#include "testkit/sim_module_control.h"
#include "testkit/standins/standin_settings.h"
#include "testkit/test_paths.h"
#include "testkit/win_events.h"
#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";
constexpr int kNextButton = 1015;
constexpr int kCancelButton = 1016;
constexpr int kNoticeBox = 1017;

class WindowAccessE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    NoCrashDebugger();
    AddDeviceNode(MakerModuleNode());
    AddDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
    ASSERT_TRUE(module_.Start("set reset-silence never\nset flash-return 1000\n", L"COM12"));
    standin::SetSetting(L"Q760_SIM_MODULE_DIR", module_.Dir().c_str());
  }

  // Starts the program and waits for the warning with Next offered and the
  // window in front, where typed keys go.
  HWND StartUntilWarning() {
    if (!product_.Start(ProductExe(), L"-log")) return nullptr;
    return WaitForWarning();
  }
  HWND WaitForWarning() {
    HWND window = WaitForWindow(kCaption, 60000, product_.Id());
    if (window == nullptr) return nullptr;
    if (!WaitUntil([&] { return ControlVisible(window, kNextButton) && ControlEnabled(window, kNextButton); }, 60000) ||
        !WaitUntil([&] { return ::GetForegroundWindow() == window; }, 10000)) {
      return nullptr;
    }
    return window;
  }

  HWND Control(HWND window, int id) { return ::GetDlgItem(window, id); }

  // The flash tool stand-in plays `script` instead of its normal run.
  void ToolScript(const std::string& script) {
    const std::wstring path = L"C:\\download_tool_script.txt";
    ASSERT_TRUE(WriteFileBytes(path, script));
    standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", path.c_str());
  }

  // A run in Factory mode (no Next), the shell telling the window its
  // taskbar button exists once the window shows. Returns the exit code.
  int FactoryRunWithTaskbar() {
    if (!ShellStandin::Register()) return -2;
    if (!product_.Start(ProductExe(), L"-ForFactory -log")) return -3;
    HWND window = WaitForWindow(kCaption, 60000, product_.Id());
    if (window == nullptr) return -4;
    ::PostMessageW(window, ::RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    WaitUntil([&] { return ControlText(window, 1000).rfind(L"Downloading", 0) == 0 || !product_.Running(); }, 120000);
    caption_ = WindowText(window);
    return product_.Wait(150000);
  }

  SimModule module_;
  ChildProcess product_;
  std::wstring caption_;
};

// --- Keyboard -----------------------------------------------------------------

using KeyboardE2E = WindowAccessE2E;

TEST_F(KeyboardE2E, AtTheWarningEnterAndEscapeDoNothingAndSpacePressesCancel) {
  HWND window = StartUntilWarning();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FocusOn(window), Control(window, kCancelButton)) << "the focus starts on the safe choice";
  ASSERT_TRUE(TypeKey(VK_RETURN));
  ASSERT_TRUE(TypeKey(VK_ESCAPE));
  ASSERT_TRUE(TypeKey(VK_RETURN));
  // Nothing that either key could start shows within a second.
  ::Sleep(1000);
  EXPECT_EQ(product_.Wait(0), -1) << "Enter or Escape ended the run";
  EXPECT_TRUE(ControlVisible(window, kNextButton));
  EXPECT_EQ(FocusOn(window), Control(window, kCancelButton));
  const auto before = ReadLogMessages(AppLogPath());
  EXPECT_THAT(before, Not(Contains(HasSubstr("IsACadapterConnected"))));
  EXPECT_THAT(before, Not(Contains(HasSubstr("exit=10"))));

  ASSERT_TRUE(TypeKey(VK_SPACE));
  EXPECT_EQ(product_.Wait(30000), 10);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_EQ(lines.back(), "Click the cancel button,exit=10.");
  EXPECT_THAT(lines, Not(Contains(HasSubstr("IsACadapterConnected"))));
}

TEST_F(KeyboardE2E, TabThenSpacePressesNextAndTheUpdateRunsToZero) {
  HWND window = StartUntilWarning();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(TypeKey(VK_TAB));
  ASSERT_TRUE(WaitUntil([&] { return FocusOn(window) == Control(window, kNextButton); }, 5000));
  ASSERT_TRUE(TypeKey(VK_SPACE));
  // The progress view hides Next and Cancel: the focus goes to the status
  // line, never stays on a hidden button.
  ASSERT_TRUE(WaitUntil([&] { return !ControlVisible(window, kNextButton); }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return FocusOn(window) == Control(window, 1000); }, 5000));
  EXPECT_EQ(product_.Wait(150000), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {"IsACadapterConnected return true!", "Start install driver",
                              "Verify OK ! Firmware Updated Successfully !", "Complete process done, exit= 0 ."}));
}

// Next on battery: the notice says why and Next is disabled; the focus does
// not stay on it but goes to Cancel, where Space ends the run.
TEST_F(KeyboardE2E, OnBatteryNextIsDisabledAndTheFocusGoesToCancel) {
  if (!PlugAdapter(false)) GTEST_SKIP() << "needs Q760_FAKE_AC (run through ctest)";
  HWND window = StartUntilWarning();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(TypeKey(VK_TAB));
  ASSERT_TRUE(WaitUntil([&] { return FocusOn(window) == Control(window, kNextButton); }, 5000));
  ASSERT_TRUE(TypeKey(VK_SPACE));
  ASSERT_TRUE(WaitUntil([&] { return !ControlEnabled(window, kNextButton); }, 5000));
  EXPECT_THAT(ControlText(window, kNoticeBox), HasSubstr(L"Connect the AC adapter"));
  EXPECT_TRUE(WaitUntil([&] { return FocusOn(window) == Control(window, kCancelButton); }, 5000));
  ASSERT_TRUE(TypeKey(VK_SPACE));
  EXPECT_EQ(product_.Wait(30000), 10);
  EXPECT_TRUE(InOrder(ReadLogMessages(AppLogPath()),
                      {"IsACadapterConnected return false!!", "Click the cancel button,exit=10."}));
}

// --- Screen reader --------------------------------------------------------------

using AccessibilityE2E = WindowAccessE2E;

// The names the program gives, and the warning announced as the window
// shows (it was set while the window was still being made).
TEST_F(AccessibilityE2E, ControlsAreNamedAndTheWarningIsAnnounced) {
  ASSERT_TRUE(ShellStandin::Register());
  WinEvents events(EVENT_OBJECT_LIVEREGIONCHANGED);
  ASSERT_TRUE(events.Hooked());
  ASSERT_TRUE(product_.Start(ProductExe(), L"-log"));
  HWND window = WaitForWarning();
  ASSERT_NE(window, nullptr);
  const std::wstring warning = ControlText(window, kNoticeBox);
  ASSERT_THAT(warning, HasSubstr(L"Before continuing please ensure the following"));
  EXPECT_THAT(events.Wait(1, 10000), Contains(std::to_wstring(kNoticeBox) + L": " + warning));
  EXPECT_THAT(ShellStandin::Lines("name"),
              ::testing::UnorderedElementsAre("name 1000 ui Status", "name 1017 ui Notice",
                                              "name 1001 ui Flash tool output", "name 1002 ui Update progress"));
  EXPECT_THAT(ShellStandin::Lines("prop 1000"), ::testing::ElementsAre("prop 1000 ui live=1"));
  ASSERT_TRUE(TypeKey(VK_SPACE));
  EXPECT_EQ(product_.Wait(30000), 10);
}

// --- Taskbar --------------------------------------------------------------------

using TaskbarE2E = WindowAccessE2E;

// The values the button was given, in order.
std::vector<int> Values(const std::vector<std::string>& calls) {
  std::vector<int> values;
  for (const std::string& call : calls) {
    const std::string prefix = "taskbar_value window ui ";
    if (call.rfind(prefix, 0) == 0) values.push_back(std::stoi(call.substr(prefix.size())));
  }
  return values;
}

// Every call on the window's thread, about the window; HrInit before each
// use of a fresh object.
void ExpectOnTheWindowsThread(const std::vector<std::string>& calls) {
  for (const std::string& call : calls) {
    if (call != "taskbar_init - -") {
      EXPECT_THAT(call, HasSubstr(" window ui ")) << call;
    }
  }
}

TEST_F(TaskbarE2E, FactoryRunToZeroShowsNormalProgressThenNone) {
  EXPECT_EQ(FactoryRunWithTaskbar(), 0);
  EXPECT_EQ(caption_, kCaption);
  const auto calls = ShellStandin::Lines("taskbar_");
  ASSERT_FALSE(calls.empty());
  ExpectOnTheWindowsThread(calls);
  std::vector<std::string> states;
  for (const std::string& call : calls) {
    if (call.rfind("taskbar_state", 0) == 0) states.push_back(call);
  }
  EXPECT_THAT(states, ::testing::ElementsAre("taskbar_state window ui normal", "taskbar_state window ui none"));
  const std::vector<int> values = Values(calls);
  ASSERT_FALSE(values.empty());
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(values.back(), 100);
  EXPECT_EQ(calls.back(), "taskbar_state window ui none");
}

TEST_F(TaskbarE2E, FailingRunShowsTheErrorAtItsLastValue) {
  ToolScript("print \"Please reboot your phone device\\r\\n\"\nwait-download\nprint \"Device synchronized\\r\\n\"\n"
             "print \"Downloading files (1) of (1): DownLoadsw.fls\\r\\n\"\npause 300\nprint \"  50%\\r\\n\"\n"
             "pause 300\ncrash\n");
  EXPECT_EQ(FactoryRunWithTaskbar(), 17);
  EXPECT_EQ(caption_, kCaption);
  const auto calls = ShellStandin::Lines("taskbar_");
  ASSERT_GE(calls.size(), 2u);
  ExpectOnTheWindowsThread(calls);
  const std::vector<int> values = Values(calls);
  ASSERT_GE(values.size(), 2u);
  EXPECT_LT(values.back(), 100);
  EXPECT_EQ(calls[calls.size() - 2], "taskbar_state window ui error");
  EXPECT_EQ(calls.back(), "taskbar_value window ui " + std::to_string(values[values.size() - 2]) + "/100")
      << "the error shows at the last value the tool reached";
  EXPECT_EQ(ReadLogMessages(AppLogPath()).back(), "Error happens during updating process,exit =17");
}

}  // namespace
}  // namespace q760::testkit
