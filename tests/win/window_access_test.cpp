// The real main window as people without a mouse or without sight use it:
// the keyboard's focus and Tab order, what a screen reader is told, and the
// taskbar button's progress. The window runs its own modal loop on a thread
// of the test, as the product runs it.
#include <windows.h>
#include <oleacc.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/texts/ui_texts.h"
#include "app/window/main_dialog.h"
#include "testkit/process_runner.h"
#include "testkit/shell_standin/shell_standin_control.h"
#include "testkit/win_events.h"
#include "testkit/window_driver.h"
#include "testkit/window_fixture.h"

namespace q760 {
namespace {

class AccessibleWindow : public testkit::WindowFixture {
 protected:
  HWND Focus() {
    HWND focus = nullptr;
    ui_.Run([&] { focus = ::GetFocus(); });
    return focus;
  }
  // Waits until the window's loop has handled what came before (the loop
  // looks after the focus once each message is done).
  void Settle() {
    ui_.Run([] {});
    ui_.Run([] {});
  }
};

// --- Keyboard -----------------------------------------------------------------

using WindowKeyboard = AccessibleWindow;

TEST_F(WindowKeyboard, NoticeViewStartsOnCancelAndTabsCancelNextNoticeBox) {
  ASSERT_EQ(::GetForegroundWindow(), window_);
  ui_.Run([&] { dialog_->ShowWarning(); });
  EXPECT_EQ(Focus(), Item(IDC_CANCEL_BUTTON));
  // The focus rectangle shows without a key pressed first.
  EXPECT_EQ(::SendMessageW(Item(IDC_CANCEL_BUTTON), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0);

  // Typed Tab keys go round the notice view in this order, and back.
  for (int id : {IDC_NEXT, IDC_NOTICE_BOX, IDC_CANCEL_BUTTON}) {
    ASSERT_TRUE(testkit::TypeKey(VK_TAB));
    EXPECT_TRUE(testkit::WaitUntil([&] { return Focus() == Item(id); }, 5000)) << "Tab to control " << id;
  }
  ASSERT_TRUE(testkit::TypeKey(VK_TAB));
  ASSERT_TRUE(testkit::WaitUntil([&] { return Focus() == Item(IDC_NEXT); }, 5000));

  // Next disabled under the focus (no AC power, or the battery too low): the
  // focus goes to Cancel, not to nothing.
  ui_.Run([&] { ::EnableWindow(Item(IDC_NEXT), FALSE); });
  Settle();
  EXPECT_EQ(Focus(), Item(IDC_CANCEL_BUTTON));
  // A notice shown again starts on Cancel too, Next enabled or not.
  ui_.Run([&] {
    ::EnableWindow(Item(IDC_NEXT), TRUE);
    ::SetFocus(Item(IDC_NOTICE_BOX));
    dialog_->ShowNotice(L"another notice");
  });
  EXPECT_EQ(Focus(), Item(IDC_CANCEL_BUTTON));
  EXPECT_TRUE(ui_.Commands().empty()) << "Tab pressed a button";
}

TEST_F(WindowKeyboard, ProgressViewStartsOnTheStatusLineAndTabsToTheOutputBox) {
  ui_.Run([&] { dialog_->ShowWarning(); });
  ui_.Run([&] { ::SetFocus(Item(IDC_NEXT)); });
  // Next hides Next and Cancel: the focus does not stay on a hidden button.
  ui_.Run([&] { dialog_->SetProgressView(true); });
  EXPECT_EQ(Focus(), Item(IDC_STATUS_LINE));
  // A line of text, not a box to type in: no caret blinks in it, however
  // long one looks (three blinks), with a new status too. The output box,
  // where the keyboard scrolls and selects, keeps its caret (which also
  // shows that a blinking caret would be seen).
  ui_.Run([&] {
    ::SetWindowTextW(Item(IDC_STATUS_LINE), L"Downloading 50%");
    ::RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  });
  EXPECT_FALSE(testkit::CaretBlinksIn(Item(IDC_STATUS_LINE), 3 * ::GetCaretBlinkTime()));
  ASSERT_TRUE(testkit::TypeKey(VK_TAB));
  EXPECT_TRUE(testkit::WaitUntil([&] { return Focus() == Item(IDC_OUTPUT_BOX); }, 5000));
  EXPECT_TRUE(testkit::CaretBlinksIn(Item(IDC_OUTPUT_BOX), 5000));
  ASSERT_TRUE(testkit::TypeKey(VK_TAB));
  EXPECT_TRUE(testkit::WaitUntil([&] { return Focus() == Item(IDC_STATUS_LINE); }, 5000));
  EXPECT_FALSE(testkit::CaretBlinksIn(Item(IDC_STATUS_LINE), 3 * ::GetCaretBlinkTime())) << "after Tab";

  // A control hidden under the focus by anyone (here the output box) gives
  // the focus to the first usable one of the view.
  ui_.Run([&] { ::SetFocus(Item(IDC_OUTPUT_BOX)); });
  ui_.Run([&] { ::ShowWindow(Item(IDC_OUTPUT_BOX), SW_HIDE); });
  Settle();
  EXPECT_EQ(Focus(), Item(IDC_STATUS_LINE));
}

// --- Screen reader ------------------------------------------------------------

class WindowAccessibility : public AccessibleWindow {
 protected:
  static void SetUpTestSuite() {
    // The property service the window finds is the recording stand-in.
    ASSERT_TRUE(testkit::ShellStandin::Register());
    AccessibleWindow::SetUpTestSuite();
  }
};

// A static control that shows no text.
bool IsPicture(HWND control) {
  wchar_t name[16] = {};
  ::GetClassNameW(control, name, 16);
  const LONG type = ::GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK;
  return std::wstring(name) == L"Static" && type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT &&
         type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP;
}

std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

// The name a reader gets through the window's standard accessible object
// (Wine's proxies name buttons and text lines by their text).
std::wstring ProxyName(HWND control) {
  // Looked up, not linked: the import library repeats a GUID the uuid one has.
  using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
  static const auto fromWindow = reinterpret_cast<FromWindow>(
      reinterpret_cast<void*>(::GetProcAddress(::LoadLibraryW(L"oleacc.dll"), "AccessibleObjectFromWindow")));
  IAccessible* object = nullptr;
  if (fromWindow == nullptr ||
      FAILED(fromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, reinterpret_cast<void**>(&object))) ||
      object == nullptr) {
    return L"";
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  std::wstring text;
  if (SUCCEEDED(object->get_accName(self, &name)) && name != nullptr) text = name;
  ::SysFreeString(name);
  object->Release();
  return text;
}

TEST_F(WindowAccessibility, EveryControlHasANameAndThePicturesAreLeftOut) {
  // What the window told the property service, by control.
  std::map<std::string, std::vector<std::string>> told;
  for (const auto& call : testkit::ShellStandin::Journal()) {
    EXPECT_EQ(call.thread, "ui") << call.call << " " << call.window;
    told[call.window].push_back(call.call + " " + call.arguments);
  }
  using ::testing::ElementsAre;
  using ::testing::UnorderedElementsAre;
  EXPECT_THAT(told[std::to_string(IDC_STATUS_LINE)], UnorderedElementsAre("name Status", "prop live=1"));
  EXPECT_THAT(told[std::to_string(IDC_NOTICE_BOX)], UnorderedElementsAre("name Notice", "prop live=1"));
  EXPECT_THAT(told[std::to_string(IDC_OUTPUT_BOX)], ElementsAre("name Flash tool output"));
  EXPECT_THAT(told[std::to_string(IDC_PROGRESS)], ElementsAre("name Update progress"));

  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int pictures = 0;
  for (HWND control : Children(window_)) {
    const std::string id = std::to_string(::GetDlgCtrlID(control));
    if (IsPicture(control)) {
      ++pictures;
      EXPECT_THAT(told[id], UnorderedElementsAre("prop control_element=0", "prop content_element=0")) << id;
      continue;
    }
    // Every other control is named: by the window, or by its own text.
    const bool namedByWindow = !told[id].empty() && told[id][0].rfind("name ", 0) == 0;
    if (!namedByWindow) {
      EXPECT_NE(ProxyName(control), L"") << "control " << id << " has no name";
    }
  }
  EXPECT_EQ(pictures, 6) << "the header, two bars, the notice picture, the footer strip and its picture";
  EXPECT_EQ(ProxyName(Item(IDC_CANCEL_BUTTON)), L"Cancel");
  ::CoUninitialize();
}

TEST_F(WindowAccessibility, StatusLineAndNoticeAnnounceEachChange) {
  testkit::WinEvents events(EVENT_OBJECT_LIVEREGIONCHANGED, ::GetCurrentProcessId());
  ASSERT_TRUE(events.Hooked());
  const std::wstring status = std::to_wstring(IDC_STATUS_LINE) + L": ";
  HWND statusLine = Item(IDC_STATUS_LINE);
  // The run's threads set the status line through the window system.
  auto setFromWorker = [&](const wchar_t* text) { std::thread([&] { ::SetWindowTextW(statusLine, text); }).join(); };

  ui_.Run([&] { dialog_->ShowWarning(); });
  EXPECT_THAT(events.Wait(1, 5000), ::testing::ElementsAre(std::to_wstring(IDC_NOTICE_BOX) + L": " +
                                                           testkit::ControlText(window_, IDC_NOTICE_BOX)));
  ui_.Run([&] { dialog_->SetProgressView(true); });
  setFromWorker(UiText(IDS_STATUS_INSTALL_DRIVER));  // the update started
  EXPECT_EQ(events.Wait(2, 5000).back(), status + UiText(IDS_STATUS_INSTALL_DRIVER));
  // An emptied line, and the same text again, are no news.
  setFromWorker(L"");
  setFromWorker(UiText(IDS_STATUS_VERIFY_OK));
  setFromWorker(UiText(IDS_STATUS_VERIFY_OK));
  EXPECT_EQ(events.Wait(3, 5000).back(), status + UiText(IDS_STATUS_VERIFY_OK));
  setFromWorker(UiText(IDS_STATUS_VERIFY_FAIL));
  EXPECT_EQ(events.Wait(4, 5000).back(), status + UiText(IDS_STATUS_VERIFY_FAIL));
  EXPECT_EQ(events.Wait(5, 500).size(), 4u);
}

// --- Taskbar ------------------------------------------------------------------

class WindowTaskbar : public AccessibleWindow {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testkit::ShellStandin::Register());
    AccessibleWindow::SetUpTestSuite();
  }
  void SetUp() override {
    AccessibleWindow::SetUp();
    port_.Attach(window_);
    testkit::ShellStandin::ClearJournal();
  }
  // What the run reports, from a thread of its own as the run's stages do.
  void Report(const std::function<void(RunPort&)>& report) { std::thread([&] { report(port_); }).join(); }
  void ButtonCreated() {
    ::PostMessageW(window_, ::RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    ui_.Run([] {});
  }
  static std::vector<std::string> Calls() { return testkit::ShellStandin::Lines("taskbar_"); }

  WindowRunPort port_;
};

TEST_F(WindowTaskbar, NothingBeforeTheShellsMessageThenTheRunsProgressOnTheWindowsThread) {
  Report([](RunPort& port) { port.ShowDownloadView(); });
  Report([](RunPort& port) { port.SetProgress(10); });
  EXPECT_THAT(Calls(), ::testing::IsEmpty()) << "the taskbar called before the button exists";

  ButtonCreated();
  Report([](RunPort& port) { port.SetProgress(20); });
  Report([](RunPort& port) { port.ShowUpdateFailed(); });
  Report([](RunPort& port) { port.SetProgress(30); });  // nothing moves a failed run's button
  EXPECT_THAT(Calls(), ::testing::ElementsAre("taskbar_init - -", "taskbar_state window ui normal",
                                              "taskbar_value window ui 10/100", "taskbar_init - -",
                                              "taskbar_value window ui 20/100", "taskbar_init - -",
                                              "taskbar_state window ui error", "taskbar_value window ui 20/100"));
  EXPECT_EQ(testkit::WindowText(window_), kCaption);
}

TEST_F(WindowTaskbar, VerifiedEndsTheProgressAndAForgedPercentageIsTheBarsOwn) {
  ButtonCreated();
  EXPECT_THAT(Calls(), ::testing::IsEmpty()) << "nothing to show before the run reports";
  Report([](RunPort& port) { port.ShowDownloadView(); });
  Report([](RunPort& port) { port.SetProgress(100); });
  // Anyone may send the window the message; the value shown is the bar's.
  ::SendMessageW(window_, WM_RUN_PROGRESS, RunProgressPercent, 7);
  Report([](RunPort& port) { port.ShowUpToDate(); });
  EXPECT_THAT(Calls(), ::testing::ElementsAre("taskbar_init - -", "taskbar_state window ui normal",
                                              "taskbar_value window ui 100/100", "taskbar_init - -",
                                              "taskbar_state window ui none"));
  EXPECT_EQ(testkit::WindowText(window_), kCaption);
}

}  // namespace
}  // namespace q760
