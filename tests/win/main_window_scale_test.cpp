// The real main window at every display scale. Wine takes the scale from
// LogPixels when the process starts, so ctest runs the MainWindowScale suite
// once per scale (scripts/wine-run's Q760_DPI: 96, 120, 144, 168 and 192 on
// a screen large enough for 200 %) and MainWindowFit at 192 on a screen too
// small for it; everything is checked from the window's own geometry.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/window/main_dialog.h"
#include "app/texts/text_catalog.h"
#include "app/texts/ui_texts.h"
#include "app/window/window_scale.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"
#include "testkit/window_fixture.h"

namespace q760 {
namespace {

// The pictures' rectangles in dialog units, as the template has them.
struct DialogRect {
  int id;
  RECT units;
};
const DialogRect kPictures[] = {
    {IDC_HEADER_PICTURE, {7, 6, 7 + 138, 6 + 25}},      {IDC_BAR_TOP, {11, 34, 11 + 300, 34 + 11}},
    {IDC_BAR_MIDDLE, {11, 100, 11 + 300, 100 + 10}},    {IDC_NOTICE_PICTURE, {104, 119, 104 + 96, 119 + 16}},
    {IDC_FOOTER_STRIP, {0, 238, 322, 238 + 9}},          {IDC_FOOTER_PICTURE, {181, 238, 181 + 105, 238 + 9}},
};

int ScaleUnderTest() {
  const char* dpi = std::getenv("Q760_DPI");
  return dpi != nullptr && *dpi != '\0' ? std::atoi(dpi) : 96;
}

RECT ClientRectOf(HWND dialog, int id) {
  RECT rect{};
  ::GetWindowRect(::GetDlgItem(dialog, id), &rect);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}


constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);

// A table text as a control shows it: a pattern filled in with the longest
// values the window puts there (module values as long as they come, the
// "unknown" words of the same language).
std::vector<std::wstring> FilledIn(TextId id, const std::wstring& text, LANGID language) {
  auto word = [&](TextId value) { return TableText(value, language).value_or(TableText(value, kEnglish).value_or(L"")); };
  switch (id) {
    case IDS_STATUS_DOWNLOADING_PERCENT:
      return {FillIn(text, {L"100"})};
    case IDS_STATUS_TOOL_START_FAILED:
      return {FillIn(text, {L"4294967295"})};
    case IDS_MODULE_ID_LINE:  // "unknown (download mode)" for a module found in download mode
      return {FillIn(text, {L"Q760-KRT-ABCDEFGHIJK"}), FillIn(text, {word(IDS_UNKNOWN_DOWNLOAD_MODE)})};
    case IDS_FLS_MODULE_ID_LINE:
      return {FillIn(text, {L"Q760-KRT-ABCDEFGHIJK"})};
    case IDS_FW_VERSION_LINE:
      return {FillIn(text, {L"11.617.06.01.00_NAND_T1"}), FillIn(text, {word(IDS_UNKNOWN)})};
    case IDS_FLS_VERSION_LINE:
      return {FillIn(text, {L"11.617.06.01.00_NAND_T1"})};
    case IDS_IMEI_LINE:
      return {FillIn(text, {L"356938035643809"}), FillIn(text, {word(IDS_UNKNOWN)})};
    case IDS_NOTICE_INTERRUPTED:
      return {FillIn(text, {L"11.617.05.00.00_NAND_T1", L"11.617.06.01.00_NAND_T1", L"2026-12-18 04:59:59 UTC"}),
              FillIn(text, {word(IDS_UNKNOWN_VERSION), L"11.617.06.01.00_NAND_T1", L"2026-12-18 04:59:59 UTC"})};
    default:
      return {text};
  }
}

BOOL WINAPI OnBattery(LPSYSTEM_POWER_STATUS status) {
  *status = SYSTEM_POWER_STATUS{};
  status->ACLineStatus = 0;
  return TRUE;
}

class ScaledWindow : public testkit::WindowFixture {
 protected:
  // Shows one text after another in a control and checks each fits, then
  // gives the control back its own text (the screenshots show the window as
  // a person sees it, not the last text measured).
  void ExpectFits(int id, const std::vector<std::wstring>& texts) {
    const std::wstring own = testkit::ControlText(window_, id);
    for (const std::wstring& text : texts) {
      ::SetWindowTextW(Item(id), text.c_str());
      EXPECT_EQ(testkit::TextOverflow(Item(id), text), "");
    }
    ::SetWindowTextW(Item(id), own.c_str());
  }
  // Checks what the control shows now (a text the window put there itself).
  void ExpectShownTextFits(int id) {
    const std::wstring text = testkit::ControlText(window_, id);
    EXPECT_FALSE(text.empty()) << "control " << id;
    EXPECT_EQ(testkit::TextOverflow(Item(id), text), "");
  }

  // Each picture stands at its template rectangle through MapDialogRect
  // (within a pixel), the footer strip spans the client width along the
  // bottom edge, and the window lies within its monitor's work area.
  void ExpectGeometry() {
    for (const DialogRect& picture : kPictures) {
      RECT want = picture.units;
      ASSERT_TRUE(::MapDialogRect(window_, &want));
      const RECT got = ClientRectOf(window_, picture.id);
      SCOPED_TRACE(testing::Message() << "picture " << picture.id);
      EXPECT_NEAR(got.left, want.left, 1);
      EXPECT_NEAR(got.top, want.top, 1);
      EXPECT_NEAR(got.right, want.right, 1);
      EXPECT_NEAR(got.bottom, want.bottom, 1);
    }
    RECT client{};
    ::GetClientRect(window_, &client);
    const RECT strip = ClientRectOf(window_, IDC_FOOTER_STRIP);
    EXPECT_EQ(strip.left, 0);
    EXPECT_EQ(strip.right, client.right);
    EXPECT_EQ(strip.bottom, client.bottom);

    RECT frame{};
    ::GetWindowRect(window_, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor));
    EXPECT_GE(frame.left, monitor.rcWork.left);
    EXPECT_GE(frame.top, monitor.rcWork.top);
    EXPECT_LE(frame.right, monitor.rcWork.right);
    EXPECT_LE(frame.bottom, monitor.rcWork.bottom);
  }

  // Every text each control can show, none cut: every string-table text of
  // each control in every language of the table, then what the window
  // itself composes: the identity lines with long values and each notice it
  // shows (warning, AC power, download mode, an interrupted update).
  void ExpectNoTextCut() {
    for (int id : {IDC_SLOGAN, IDC_PROGRESS_LABEL, IDC_NEXT, IDC_CANCEL_BUTTON}) ExpectShownTextFits(id);
    ExpectFits(IDC_SLOGAN, {UiText(IDS_SLOGAN_UP_TO_DATE)});

    // Every text of the string table a control can show, in every language
    // of the table (a text a language lacks is shown in English), the
    // patterns filled with long values.
    for (LANGID language : {kEnglish, kGerman}) {
      for (const ControlTexts& control : WindowControlTexts()) {
        if (!control.shown) continue;
        for (TextId id : control.texts) {
          const std::wstring text = TableText(id, language).value_or(TableText(id, kEnglish).value_or(L""));
          ASSERT_FALSE(text.empty()) << "text " << id;
          for (const std::wstring& shown : FilledIn(id, text, language)) {
            SCOPED_TRACE(testing::Message() << "text " << id << " in language " << std::hex << language);
            ExpectFits(control.control, {shown});
          }
        }
      }
    }

    // Long values: a 20-character module ID, a 40-character version, the
    // IMEI's 15 digits.
    ui_.Run([&] {
      flow_->Run().moduleInfo = {L"Q760-KRT-ABCDEFGHIJK", L"11.617.05.00.00_NAND_T1", L"356938035643809"};
      flow_->Run().flsInfo = {L"Q760-KRT-ABCDEFGHIJK", L"11.617.06.01.00_NAND_T1"};
    });
    ::PostMessageW(window_, WM_UPDATE_INFO, ShowModuleInfo, 0);
    ::PostMessageW(window_, WM_UPDATE_INFO, ShowFlsInfo, 0);
    ui_.Run([] {});
    for (int id : {IDC_MODULE_ID, IDC_FW_VERSION, IDC_IMEI, IDC_FLS_MODULE_ID, IDC_FLS_VERSION}) ExpectShownTextFits(id);

    ui_.Run([&] { dialog_->ShowWarning(); });
    ExpectShownTextFits(IDC_NOTICE_BOX);
    ui_.Run([&] {
      flow_->Settings().powerStatusQuery = OnBattery;
      dialog_->IsACadapterConnected();
    });
    ExpectShownTextFits(IDC_NOTICE_BOX);
    ui_.Run([&] { dialog_->ConfirmStage = 0; });  // the re-check timer leaves the notice box alone
    ui_.Run([&] { dialog_->ShowRecoveryNotice(); });
    ExpectShownTextFits(IDC_NOTICE_BOX);
    for (int id : {IDC_MODULE_ID, IDC_FW_VERSION, IDC_IMEI}) ExpectShownTextFits(id);
    ui_.Run([&] {
      JournalEntry entry;
      entry.versionBefore = L"11.617.05.00.00_NAND_T1";
      entry.carriedVersion = L"11.617.06.01.00_NAND_T1";
      entry.time = L"2026-12-18T04:59:59Z";
      flow_->Run().journalEntry = entry;
      dialog_->ShowRecoveryNotice();
    });
    ExpectShownTextFits(IDC_NOTICE_BOX);
  }

  void Screenshot(const std::wstring& name) {
    const std::wstring dir = testkit::FromUnixPath(Q760_SCREENSHOT_DIR);
    ::CreateDirectoryW(dir.c_str(), nullptr);
    EXPECT_TRUE(testkit::SaveWindowBitmap(window_, dir + L"\\" + name));
  }
};

class MainWindowScale : public ScaledWindow {};
class MainWindowFit : public ScaledWindow {};

TEST_F(MainWindowScale, PicturesTextsAndPlaceAtThisScale) {
  const int dpi = ScaleUnderTest();
  ASSERT_EQ(static_cast<int>(WindowDpi(window_)), dpi) << "the prefix's LogPixels did not take";
  // The template's font at this scale: 10 points.
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window_, WM_GETFONT, 0, 0)), sizeof font, &font);
  RECT frame{}, work{};
  ::GetWindowRect(window_, &frame);
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(font.lfHeight, -::MulDiv(10, dpi, 72)) << "window " << frame.right - frame.left << "x"
                                                   << frame.bottom - frame.top << ", work area "
                                                   << work.right - work.left << "x" << work.bottom - work.top;

  ExpectGeometry();
  ExpectNoTextCut();

  // Screenshots of both views with a filled window, named by the scale.
  ui_.Run([&] {
    flow_->Run().moduleInfo = {L"Q760-KRT", L"11.617.05.00.00", L"356938035643809"};
    flow_->Run().flsInfo = {L"Q760-KRT", L"11.617.06.01.00"};
    flow_->Run().journalEntry.reset();
    ::EnableWindow(Item(IDC_NEXT), TRUE);  // as the warning shows it, before any power check
  });
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowModuleInfo, 0);
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowFlsInfo, 0);
  ui_.Run([&] { dialog_->ShowWarning(); });
  const std::wstring percent = std::to_wstring(dpi * 100 / 96);
  Screenshot(L"scale-" + percent + L"-notice.bmp");
  ui_.Run([&] {
    dialog_->SetProgressView(true);
    dialog_->ShowProgressBar(true);
  });
  ::SetWindowTextW(Item(IDC_STATUS_LINE), L"Downloading...42%");
  ::SetWindowTextW(Item(IDC_OUTPUT_BOX), L"Synchronization success\r\nDownloading...\r\n");
  ::SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, 42, 0);
  Screenshot(L"scale-" + percent + L"-progress.bmp");
}

// At 200 % on a 1280 x 1024 screen the window would be taller than the
// work area: it takes the largest smaller font at which it fits.
TEST_F(MainWindowFit, TooLargeForTheScreenTakesTheLargestScaleThatFits) {
  const int dpi = ScaleUnderTest();
  if (dpi != 192) GTEST_SKIP() << "run by ctest at 192 dpi on a 1280x1024 screen (win.MainWindowFit)";
  ASSERT_EQ(static_cast<int>(WindowDpi(window_)), dpi);
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window_, WM_GETFONT, 0, 0)), sizeof font, &font);
  // Smaller than 10 points at this scale, larger than the 100 % size, and
  // one point more would not fit (9 points at 192 dpi: 180 %).
  EXPECT_GT(font.lfHeight, -::MulDiv(10, dpi, 72));
  EXPECT_LT(font.lfHeight, -::MulDiv(5, dpi, 72));
  RECT frame{};
  ::GetWindowRect(window_, &frame);
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int points = ::MulDiv(-font.lfHeight, 72, dpi);
  const bool widerThanWork = (frame.right - frame.left) * (points + 1) / points > work.right - work.left;
  const bool tallerThanWork = (frame.bottom - frame.top) * (points + 1) / points > work.bottom - work.top;
  EXPECT_TRUE(widerThanWork || tallerThanWork) << points << " pt";

  ExpectGeometry();
  ExpectNoTextCut();
  ui_.Run([&] { dialog_->ShowWarning(); });
  Screenshot(L"scale-200-fitted.bmp");
}

// Wine never sends WM_DPICHANGED; Windows sends it on the window's thread
// when the window moves to a monitor of another scale. The test sends it
// there the same way.
class MainWindowDpiChange : public ScaledWindow {
 protected:
  void SendDpiChanged(UINT dpi, const RECT& suggested) {
    ui_.Run([&] { ::SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested)); });
  }
  LONG FontHeight(int id) {
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(Item(id), WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfHeight;
  }
};

TEST_F(MainWindowDpiChange, TakesTheSuggestedRectangleAndLaysOutTheArtworkAgain) {
  const UINT dpi = WindowDpi(window_);
  const LONG slogan = FontHeight(IDC_SLOGAN);
  const LONG notice = FontHeight(IDC_NOTICE_BOX);
  RECT before{};
  ::GetWindowRect(window_, &before);

  // The same scale, another place and size: the window takes the rectangle
  // as it is, the footer strip the new client width.
  const RECT suggested{before.left + 30, before.top + 20, before.right + 70, before.bottom + 40};
  SendDpiChanged(dpi, suggested);
  RECT after{};
  ::GetWindowRect(window_, &after);
  EXPECT_EQ(after.left, suggested.left);
  EXPECT_EQ(after.top, suggested.top);
  EXPECT_EQ(after.right, suggested.right);
  EXPECT_EQ(after.bottom, suggested.bottom);
  RECT client{};
  ::GetClientRect(window_, &client);
  const RECT strip = ClientRectOf(window_, IDC_FOOTER_STRIP);
  EXPECT_EQ(strip.left, 0);
  EXPECT_EQ(strip.right, client.right);
  EXPECT_EQ(FontHeight(IDC_SLOGAN), slogan);
  EXPECT_EQ(FontHeight(IDC_NOTICE_BOX), notice);

  // Twice the scale: the two enlarged fonts are made again for it (the
  // system's dialog scaling does the rest on Windows; Wine has none).
  SendDpiChanged(dpi * 2, before);
  EXPECT_NEAR(FontHeight(IDC_SLOGAN), slogan * 2, 1);
  EXPECT_NEAR(FontHeight(IDC_NOTICE_BOX), notice * 2, 1);
  ::GetWindowRect(window_, &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  Screenshot(L"dpi-changed.bmp");
}

TEST_F(MainWindowDpiChange, PostedOrForeignOnesAreIgnored) {
  RECT before{};
  ::GetWindowRect(window_, &before);
  // Posted with a pointer from nowhere: dropped by the modal loop.
  for (LPARAM wild : {LPARAM{0}, LPARAM{1}, static_cast<LPARAM>(0xdead0000u)}) {
    ::PostMessageW(window_, WM_DPICHANGED, MAKEWPARAM(192, 192), wild);
  }
  ui_.Run([] {});
  EXPECT_TRUE(ui_.LoopRunning());
  // Sent from another thread (any program could): not taken either.
  const RECT elsewhere{0, 0, 200, 100};
  ::SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&elsewhere));
  RECT after{};
  ::GetWindowRect(window_, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_TRUE(ui_.LoopRunning());
}

}  // namespace
}  // namespace q760
