// The string table as the resource compiler wrote it into the program, the
// language rule, and the real window in German (win.GermanWindow runs with
// LANG=de_DE.UTF-8, from which Wine takes the user-interface language).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/texts/ui_texts.h"
#include "app/window/main_dialog.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"
#include "testkit/window_fixture.h"

namespace q760 {
namespace {

constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);

TEST(UiTexts, GermanForEveryGermanWindowsEnglishForAllOthers) {
  for (LANGID german : {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407, 0x0007}) {
    EXPECT_EQ(TableLanguageFor(german), kGerman) << std::hex << german;
  }
  for (LANGID other : {0x0409, 0x0809, 0x040C, 0x0413, 0x0411, 0x0804, 0x0000, 0x007F, 0x0C09}) {
    EXPECT_EQ(TableLanguageFor(other), kEnglish) << std::hex << other;
  }
}

// Both tables hold every text; the German one came through the resource
// compiler as UTF-16 with its umlauts, quotation marks and sharp s (a
// script read in another code page gives two characters for each).
TEST(UiTexts, BothTablesWholeAndTheUmlautsIntact) {
  for (TextId id : AllTexts()) {
    const auto english = TableText(id, kEnglish);
    const auto german = TableText(id, kGerman);
    ASSERT_TRUE(english.has_value()) << id;
    ASSERT_TRUE(german.has_value()) << id;
    for (wchar_t c : *german) {
      EXPECT_NE(c, L'\u00C3') << id << ": UTF-8 read as another code page";
      EXPECT_NE(c, L'\uFFFD') << id;
    }
  }
  EXPECT_EQ(TableText(IDS_STATUS_CAN_NOT_OPEN_DEVICE, kGerman),
            std::wstring(L"Das Ger\u00E4t l\u00E4sst sich nicht \u00F6ffnen!"));
  EXPECT_EQ(TableText(IDS_STATUS_DOWNLOAD_SUCCESS, kGerman), std::wstring(L"\u00DCbertragung erfolgreich!"));
  EXPECT_NE(TableText(IDS_NOTICE_RECOVERY, kGerman)->find(L"\u201EWeiter\u201C"), std::wstring::npos);
  EXPECT_NE(TableText(IDS_NOTICE_AC_POWER, kGerman)->find(L"Schlie\u00DFen"), std::wstring::npos);
  // Escapes and blanks as written: line breaks, the trailing blank.
  EXPECT_EQ(TableText(IDS_NOTICE_AC_POWER, kEnglish),
            std::wstring(L"\r\nThis process requires power to avoid an accidental power-off during an update.\r\n"
                         L"Connect the AC adapter to the system. "));
  EXPECT_EQ(TableText(IDS_FW_VERSION_LINE, kEnglish), std::wstring(L"FWVersion: %1"));
  // A language the program does not carry has no table.
  EXPECT_FALSE(TableText(IDS_NEXT_BUTTON, MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH)).has_value());
  EXPECT_FALSE(TableText(9999, kEnglish).has_value());
}

// Values as long as the window must take: a 20-character module ID, long
// versions, the IMEI's 15 digits, the largest numbers.
std::vector<std::wstring> Filled(TextId id) {
  const wchar_t* const version = L"11.617.05.00.00_NAND_T1";
  switch (id) {
    case IDS_MODULE_ID_LINE:
      return {UiText(id, {L"Q760-KRT-ABCDEFGHIJK"}), UiText(id, {UiText(IDS_UNKNOWN_DOWNLOAD_MODE)})};
    case IDS_FW_VERSION_LINE:
    case IDS_FLS_VERSION_LINE:
      return {UiText(id, {version}), UiText(id, {UiText(IDS_UNKNOWN)})};
    case IDS_FLS_MODULE_ID_LINE:
      return {UiText(id, {L"Q760-KRT-ABCDEFGHIJK"})};
    case IDS_IMEI_LINE:
      return {UiText(id, {L"356938035643809"}), UiText(id, {UiText(IDS_UNKNOWN)})};
    case IDS_STATUS_DOWNLOADING_PERCENT:
      return {UiText(id, {L"100"})};
    case IDS_STATUS_TOOL_START_FAILED:
      return {UiText(id, {L"4294967295"})};
    case IDS_NOTICE_INTERRUPTED:
      return {UiText(id, {version, L"11.617.06.01.00_NAND_T1", L"2026-12-18 04:59:59 UTC"}),
              UiText(id, {UiText(IDS_UNKNOWN_VERSION), L"11.617.06.01.00_NAND_T1", L"2026-12-18 04:59:59 UTC"})};
    default:
      return {UiText(id)};
  }
}

class GermanWindow : public testkit::WindowFixture {
 protected:
  void SetUp() override {
    if (UiLanguage() != kGerman) {
      GTEST_SKIP() << "needs a German user interface: run by ctest as win.GermanWindow (LANG=de_DE.UTF-8, "
                      "the locale made by scripts/setup.sh)";
    }
    StartWindow();
  }

  void Screenshot(const std::wstring& name) {
    const std::wstring dir = testkit::FromUnixPath(Q760_SCREENSHOT_DIR);
    ::CreateDirectoryW(dir.c_str(), nullptr);
    EXPECT_TRUE(testkit::SaveWindowBitmap(window_, dir + L"\\" + name));
  }
};

// Every control speaks German from the start, and no German text any
// control can show is cut, at the scale the run was started with.
TEST_F(GermanWindow, EveryTextGermanAndNoneCut) {
  if (const char* dpi = std::getenv("Q760_DPI"); dpi != nullptr && *dpi != '\0') {
    HDC screen = ::GetDC(nullptr);
    ASSERT_EQ(::GetDeviceCaps(screen, LOGPIXELSY), std::atoi(dpi)) << "the prefix's LogPixels did not take";
    ::ReleaseDC(nullptr, screen);
  }
  EXPECT_EQ(testkit::ControlText(window_, IDC_NEXT), L"Weiter");
  EXPECT_EQ(testkit::ControlText(window_, IDC_CANCEL_BUTTON), L"Abbrechen");
  EXPECT_EQ(testkit::ControlText(window_, IDC_PROGRESS_LABEL), L"Fortschritt");
  EXPECT_EQ(testkit::ControlText(window_, IDC_SLOGAN), L"Modul-Firmware-Update");
  EXPECT_EQ(testkit::ControlText(window_, IDC_MODULE_ID), L"Modul-ID");
  ui_.Run([&] { dialog_->ShowWarning(); });
  EXPECT_EQ(testkit::ControlText(window_, IDC_NOTICE_BOX), TableText(IDS_NOTICE_WARNING, kGerman).value_or(L"?"));
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowStatusText, IDS_STATUS_CAN_NOT_OPEN_DEVICE);
  ui_.Run([] {});
  EXPECT_EQ(testkit::ControlText(window_, IDC_STATUS_LINE), TableText(IDS_STATUS_CAN_NOT_OPEN_DEVICE, kGerman).value_or(L"?"));
  ui_.Run([&] {
    flow_->Run().moduleInfo = {L"Q760-KRT", L"11.617.05.00.00", L"356938035643809"};
    flow_->Run().flsInfo = {L"Q760-KRT", L"11.617.06.01.00"};
  });
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowModuleInfo, 0);
  ::PostMessageW(window_, WM_UPDATE_INFO, ShowFlsInfo, 0);
  ui_.Run([] {});
  EXPECT_EQ(testkit::ControlText(window_, IDC_FW_VERSION), L"FW-Version: 11.617.05.00.00");
  EXPECT_EQ(testkit::ControlText(window_, IDC_FLS_MODULE_ID), L"FLS-Modul-ID: Q760-KRT");
  Screenshot(L"german-notice.bmp");

  int measured = 0;
  for (const ControlTexts& control : WindowControlTexts()) {
    if (!control.shown) continue;
    for (TextId id : control.texts) {
      for (const std::wstring& text : Filled(id)) {
        ASSERT_FALSE(text.empty()) << id;
        ::SetWindowTextW(Item(control.control), text.c_str());
        EXPECT_EQ(testkit::TextOverflow(Item(control.control), text), "") << "text " << id;
        ++measured;
      }
    }
  }
  EXPECT_GT(measured, 50);
}

}  // namespace
}  // namespace q760
