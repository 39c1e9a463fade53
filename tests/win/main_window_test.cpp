// The real main window, created from template 102 and run by its own modal
// loop on a thread of the test, as the product runs it.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/window/main_dialog.h"
#include "app/texts/text_ids.h"
#include "app/window/window_layout.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"
#include "testkit/window_fixture.h"

namespace q760 {
namespace {

constexpr const char* kLogPath = "C:\\q760_windowtest\\app.log";

std::vector<std::string> LogLines() { return testkit::ReadLogMessages(L"C:\\q760_windowtest\\app.log"); }

// The controls the two views show and hide, and some they leave alone.
constexpr int kProgressView[] = {IDC_PROGRESS, IDC_PROGRESS_LABEL, IDC_STATUS_LINE, IDC_OUTPUT_BOX};
constexpr int kNoticeView[] = {IDC_NOTICE_BOX, IDC_NEXT, IDC_CANCEL_BUTTON, IDC_NOTICE_PICTURE};
constexpr int kAlwaysVisible[] = {IDC_SLOGAN, IDC_MODULE_ID, IDC_FW_VERSION, IDC_FLS_MODULE_ID, IDC_FLS_VERSION,
                                  IDC_IMEI, IDC_HEADER_PICTURE, IDC_BAR_TOP, IDC_BAR_MIDDLE, IDC_FOOTER_STRIP,
                                  IDC_FOOTER_PICTURE};
constexpr int kAlwaysHidden[] = {IDC_LOG_BUTTON, IDC_IMEI_HIDDEN, IDC_UPGRADE};

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font;
}

std::wstring ScreenshotPath(const wchar_t* name) {
  const std::wstring dir = testkit::FromUnixPath(Q760_SCREENSHOT_DIR);
  ::CreateDirectoryW(dir.c_str(), nullptr);
  return dir + L"\\" + name;
}

class MainWindow : public testkit::WindowFixture {
 protected:
  static void SetUpTestSuite() { SetUpWindowSuite(kLogPath); }
  void SetUp() override {
    logMark_ = LogLines().size();
    StartWindow();
  }

  std::vector<std::string> NewLogLines() const {
    const auto all = LogLines();
    return std::vector<std::string>(all.begin() + std::min(logMark_, all.size()), all.end());
  }
  void ExpectVisible(std::initializer_list<int> ids, bool visible) {
    for (int id : ids) EXPECT_EQ(testkit::ControlVisible(window_, id), visible) << "control " << id;
  }
  template <size_t N>
  void ExpectVisible(const int (&ids)[N], bool visible) {
    for (int id : ids) EXPECT_EQ(testkit::ControlVisible(window_, id), visible) << "control " << id;
  }

  size_t logMark_ = 0;
};

TEST_F(MainWindow, StartupGatesLogAndLeaveTheTemplateAsItIs) {
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{
                               "....Application Begin....",
                               "[ok]Current user has administrator rights.",
                               "GetDeviceHardID Enter",
                               "GetDeviceHardID Done",
                               "OS type = 2 ,(win7==1,win8orlater == 2) !",
                           }));
  EXPECT_EQ(flow_->Run().DeviceHardID, L"VID_7E3A&PID_0002");
  EXPECT_EQ(flow_->Run().OsType, 2);
  EXPECT_TRUE(flow_->Run().Is64BitWindows);
  // No view chosen yet: both views' controls stand as the template has them.
  ExpectVisible(kProgressView, true);
  ExpectVisible(kNoticeView, true);
  ExpectVisible(kAlwaysVisible, true);
  ExpectVisible(kAlwaysHidden, false);
  EXPECT_EQ(testkit::ControlText(window_, IDC_PROGRESS_LABEL), L"Progress");
  EXPECT_EQ(testkit::ControlText(window_, IDC_MODULE_ID), L"ModuleID");
  EXPECT_EQ(testkit::ControlText(window_, IDC_IMEI), L"IMEI:");
  EXPECT_EQ(testkit::ControlText(window_, IDC_NEXT), L"Next");
  EXPECT_EQ(testkit::ControlText(window_, IDC_CANCEL_BUTTON), L"Cancel");
}

TEST_F(MainWindow, FrameIconsAndControlStyles) {
  EXPECT_EQ(testkit::WindowText(window_), kCaption);
  const LONG style = ::GetWindowLongW(window_, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(::GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  EXPECT_EQ(::GetForegroundWindow(), window_);
  EXPECT_NE(::SendMessageW(window_, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(::SendMessageW(window_, WM_GETICON, ICON_SMALL, 0), 0);

  // Centred on the screen (to a pixel either way).
  RECT frame{};
  ::GetWindowRect(window_, &frame);
  EXPECT_NEAR((frame.left + frame.right) / 2, ::GetSystemMetrics(SM_CXSCREEN) / 2, 2);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 2);

  // The controls' own styles are checked on the template itself (below):
  // at run time the controls rewrite some of them (a border becomes an edge
  // of the theme's choosing).
}

TEST_F(MainWindow, EnlargedFonts) {
  // Every control starts with the dialog font; the module ID line keeps it.
  const LOGFONTW base = FontOf(::GetDlgItem(window_, IDC_MODULE_ID));
  const LOGFONTW slogan = FontOf(::GetDlgItem(window_, IDC_SLOGAN));
  const LOGFONTW notice = FontOf(::GetDlgItem(window_, IDC_NOTICE_BOX));
  const FontSize slogan_expected = ScaleFont({base.lfHeight, base.lfWidth, base.lfWeight}, 5, 4);
  const FontSize notice_expected = ScaleFont({base.lfHeight, base.lfWidth, base.lfWeight}, 7, 6);
  EXPECT_EQ(slogan.lfHeight, slogan_expected.height);
  EXPECT_EQ(slogan.lfWidth, slogan_expected.width);
  EXPECT_EQ(slogan.lfWeight, slogan_expected.weight);
  EXPECT_EQ(notice.lfHeight, notice_expected.height);
  EXPECT_EQ(notice.lfWeight, notice_expected.weight);
  EXPECT_STREQ(slogan.lfFaceName, base.lfFaceName);
  EXPECT_STREQ(notice.lfFaceName, base.lfFaceName);
  EXPECT_NE(slogan.lfHeight, base.lfHeight);

  // The pictures' places and sizes at each display scale:
  // main_window_scale_test.cpp.
}

TEST_F(MainWindow, ViewsTableAndScreenshots) {
  ui_.Run([&] { dialog_->ShowWarning(); });
  ExpectVisible(kNoticeView, true);
  ExpectVisible(kProgressView, false);
  ExpectVisible(kAlwaysVisible, true);
  ExpectVisible(kAlwaysHidden, false);
  EXPECT_EQ(testkit::ControlText(window_, IDC_NOTICE_BOX),
            L"\r\nBefore continuing please ensure the following:\r\nMake sure that AC adapter is firmly connected to "
            L"the system and outlet.\r\nMake sure that a charged battery pack is installed in the system.\r\nPlease "
            L"do not suspend or hiberate your system while updating Q760-KRT FW. ");
  EXPECT_EQ(NewLogLines().back(), "Warning Display Enter!");

  // Sample identities, so the pictures show a filled window.
  ui_.Run([&] {
    flow_->Run().moduleInfo = {L"Q760-KRT", L"11.617.05.00.00", L"356938035643809"};
    flow_->Run().flsInfo = {L"Q760-KRT", L"11.617.06.01.00"};
  });
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowModuleInfo, 0);
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowFlsInfo, 0);
  ui_.Run([] {});
  EXPECT_TRUE(testkit::SaveWindowBitmap(window_, ScreenshotPath(L"notice_view_warning.bmp")));

  ui_.Run([&] {
    dialog_->SetProgressView(true);
    dialog_->ShowProgressBar(true);
  });
  ExpectVisible(kProgressView, true);
  ExpectVisible(kNoticeView, false);
  ExpectVisible(kAlwaysVisible, true);
  ExpectVisible({IDC_UPGRADE}, false);
  EXPECT_TRUE(testkit::ControlEnabled(window_, IDC_UPGRADE));
  ::SetWindowTextW(::GetDlgItem(window_, IDC_STATUS_LINE), L"Downloading... 42%");
  ::SetWindowTextW(::GetDlgItem(window_, IDC_OUTPUT_BOX), L"Synchronization success\r\nDownloading...\r\n");
  ::SendMessageW(::GetDlgItem(window_, IDC_PROGRESS), PBM_SETPOS, 42, 0);
  EXPECT_TRUE(testkit::SaveWindowBitmap(window_, ScreenshotPath(L"progress_view.bmp")));

  ui_.Run([&] { dialog_->ShowProgressBar(false); });
  ExpectVisible({IDC_PROGRESS, IDC_PROGRESS_LABEL}, false);
  ExpectVisible({IDC_STATUS_LINE, IDC_OUTPUT_BOX}, true);
  EXPECT_FALSE(testkit::ControlEnabled(window_, IDC_UPGRADE));

  // The notice view again, with another text.
  ui_.Run([&] { dialog_->ShowNotice(L"another notice"); });
  ExpectVisible(kNoticeView, true);
  ExpectVisible(kProgressView, false);
  EXPECT_EQ(testkit::ControlText(window_, IDC_NOTICE_BOX), L"another notice");
}

TEST_F(MainWindow, UpdateInfoKinds) {
  ui_.Run([&] {
    flow_->Run().moduleInfo = {L"Q760-KRT", L"11.617.05.00.00", L""};
    flow_->Run().flsInfo = {L"Q760-KRT", L""};
  });
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowModuleInfo, 0);
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowFlsInfo, 0);
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowStatusText, IDS_STATUS_CAN_NOT_OPEN_DEVICE);
  ui_.Run([] {});
  EXPECT_EQ(testkit::ControlText(window_, IDC_MODULE_ID), L"ModuleID:   Q760-KRT");
  EXPECT_EQ(testkit::ControlText(window_, IDC_FW_VERSION), L"FWVersion: 11.617.05.00.00");
  EXPECT_EQ(testkit::ControlText(window_, IDC_IMEI), L"IMEI:   ");  // empty IMEI: prefix only
  EXPECT_EQ(testkit::ControlText(window_, IDC_IMEI_HIDDEN), L"IMEI:   ");
  EXPECT_EQ(testkit::ControlText(window_, IDC_FLS_MODULE_ID), L"FlsModuleID: Q760-KRT");
  EXPECT_EQ(testkit::ControlText(window_, IDC_FLS_VERSION), L"FlsVersion:   ");
  EXPECT_TRUE(flow_->Run().FlsInfoReady);  // even with an empty version
  EXPECT_EQ(testkit::ControlText(window_, IDC_STATUS_LINE), L"Can not open device!");

  ui_.Run([&] { flow_->Run().moduleInfo.IMEI = L"356938035643809"; });
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowModuleInfo, 0);
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowVerifyNoDevice, 0);
  ui_.Run([] {});
  EXPECT_EQ(testkit::ControlText(window_, IDC_IMEI), L"IMEI:   356938035643809");
  EXPECT_EQ(testkit::ControlText(window_, IDC_STATUS_LINE), L"Cannot connect device for verify.");

  // An unknown kind changes nothing, whatever lParam holds.
  auto snapshot = [&] {
    std::vector<std::wstring> texts;
    for (int id : {IDC_STATUS_LINE, IDC_MODULE_ID, IDC_FW_VERSION, IDC_IMEI, IDC_FLS_MODULE_ID, IDC_FLS_VERSION,
                   IDC_NOTICE_BOX, IDC_OUTPUT_BOX})
      texts.push_back(testkit::ControlText(window_, id));
    return texts;
  };
  const auto before = snapshot();
  ::PostMessageW(window_, WM_UPDATE_INFO, 5, IDS_STATUS_CAN_NOT_OPEN_DEVICE);
  ::PostMessageW(window_, WM_UPDATE_INFO, 4, 0);
  ui_.Run([] {});
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(ui_.LoopRunning());

  // A status text is shown only when lParam is the ID of one of the status
  // line's own texts: a pointer to a text, another control's text, a
  // pattern, no text at all and a wild value are all ignored, and the window
  // goes on.
  static const wchar_t kCopy[] = L"Can not open device!";
  for (LPARAM text : {reinterpret_cast<LPARAM>(kCopy), LPARAM{IDS_NOTICE_WARNING}, LPARAM{IDS_STATUS_DOWNLOADING_PERCENT},
                      LPARAM{0}, LPARAM{1}, static_cast<LPARAM>(0xdead0000u)}) {
    ::PostMessageW(window_, WM_UPDATE_INFO, ShowStatusText, text);
  }
  ui_.Run([] {});
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(ui_.LoopRunning());
}

TEST_F(MainWindow, EnterAndEscapeNeverReachTheDialog) {
  ui_.Run([&] { dialog_->ShowWarning(); });
  ui_.Run([&] { ::SetFocus(::GetDlgItem(window_, IDC_NEXT)); });
  testkit::PostKey(::GetDlgItem(window_, IDC_NEXT), VK_RETURN);
  testkit::PostKey(::GetDlgItem(window_, IDC_NEXT), VK_ESCAPE);
  testkit::PostKey(::GetDlgItem(window_, IDC_NOTICE_BOX), VK_RETURN);
  testkit::PostKey(::GetDlgItem(window_, IDC_NOTICE_BOX), VK_ESCAPE);
  testkit::PostKey(window_, VK_RETURN);
  testkit::PostKey(window_, VK_ESCAPE);
  ui_.Run([] {});
  ::Sleep(200);
  ui_.Run([] {});
  EXPECT_TRUE(ui_.Commands().empty()) << "first command " << ui_.Commands().front();
  EXPECT_TRUE(ui_.LoopRunning());

  // The same way, Space does press the focused button: the keys above were
  // dropped, not lost on the way.
  testkit::PostKey(::GetDlgItem(window_, IDC_NEXT), VK_SPACE);
  ui_.Run([] {});
  ::Sleep(200);
  ui_.Run([] {});
  const auto commands = ui_.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), IDC_NEXT), commands.end());
}

TEST_F(MainWindow, LogButtonTogglesTheHeightKeepingTheCorner) {
  RECT before{};
  ::GetWindowRect(window_, &before);
  ASSERT_GT(before.bottom - before.top, 300);
  ui_.Run([&] { dialog_->OnLogButton(); });
  RECT shorter{};
  ::GetWindowRect(window_, &shorter);
  EXPECT_EQ(shorter.right - shorter.left, 580);
  EXPECT_EQ(shorter.bottom - shorter.top, 200);
  EXPECT_EQ(shorter.left, before.left);
  EXPECT_EQ(shorter.top, before.top);
  ui_.Run([&] { dialog_->OnLogButton(); });
  RECT taller{};
  ::GetWindowRect(window_, &taller);
  EXPECT_EQ(taller.bottom - taller.top, 450);
  EXPECT_EQ(taller.left, before.left);
}

TEST_F(MainWindow, DragIconIsTheProgramIcon) {
  const LRESULT icon = ::SendMessageW(window_, WM_QUERYDRAGICON, 0, 0);
  EXPECT_NE(icon, 0);
  EXPECT_EQ(icon, ::SendMessageW(window_, WM_GETICON, ICON_BIG, 0));
  // Not minimised: painting is the dialog's own.
  bool painted = true;
  ui_.Run([&] { painted = dialog_->OnPaintIconic(); });
  EXPECT_FALSE(painted);
}

}  // namespace
}  // namespace q760
