// The main window's looks: the two views of its lower half, the handler of
// WM_UPDATE_INFO, the enlarged fonts, the picture layout, the Log button and
// the icon.
#include <string>
#include <utility>

#include "app/window/main_dialog.h"
#include "app/texts/ui_texts.h"
#include "app/window/keyboard_focus.h"
#include "app/window/window_layout.h"
#include "app/window/window_scale.h"
#include "records/journal_rules.h"
#include "support/app_log.h"

namespace q760 {
namespace {

// Controls that belong to one view or the other.
constexpr int kProgressViewControls[] = {IDC_PROGRESS, IDC_PROGRESS_LABEL, IDC_STATUS_LINE, IDC_OUTPUT_BOX};
constexpr int kNoticeViewControls[] = {IDC_NOTICE_BOX, IDC_NEXT, IDC_CANCEL_BUTTON, IDC_NOTICE_PICTURE};

void SetText(HWND dialog, int id, const std::wstring& text) { ::SetDlgItemTextW(dialog, id, text.c_str()); }

// The texts the controls show first, in the window's language.
constexpr struct {
  int control;
  TextId text;
} kFirstTexts[] = {
    {IDC_SLOGAN, IDS_SLOGAN},
    {IDC_PROGRESS_LABEL, IDS_PROGRESS_LABEL},
    {IDC_LOG_BUTTON, IDS_LOG_BUTTON},
    {IDC_MODULE_ID, IDS_MODULE_ID_EMPTY},
    {IDC_FW_VERSION, IDS_FW_VERSION_EMPTY},
    {IDC_FLS_MODULE_ID, IDS_FLS_MODULE_ID_EMPTY},
    {IDC_FLS_VERSION, IDS_FLS_VERSION_EMPTY},
    {IDC_IMEI_HIDDEN, IDS_IMEI_HIDDEN_EMPTY},
    {IDC_UPGRADE, IDS_UPGRADE_BUTTON},
    {IDC_NEXT, IDS_NEXT_BUTTON},
    {IDC_CANCEL_BUTTON, IDS_CANCEL_BUTTON},
    {IDC_IMEI, IDS_IMEI_EMPTY},
};

// The control's rectangle in the dialog's client coordinates.
RECT ClientRectOf(HWND dialog, HWND control) {
  RECT rect{};
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The dialog font made for `dpi` (it was made for `fontDpi`), with height,
// width and weight scaled, given to the control in place of its font.
void EnlargeFont(HWND control, const LOGFONTW& dialogFont, UINT fontDpi, UINT dpi, long numerator,
                 long denominator, bool redraw, UniqueFont& keep) {
  LOGFONTW font = dialogFont;
  font.lfHeight = ::MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(fontDpi));
  font.lfWidth = ::MulDiv(font.lfWidth, static_cast<int>(dpi), static_cast<int>(fontDpi));
  const FontSize scaled = ScaleFont({font.lfHeight, font.lfWidth, font.lfWeight}, numerator, denominator);
  font.lfHeight = scaled.height;
  font.lfWidth = scaled.width;
  font.lfWeight = scaled.weight;
  UniqueFont made(::CreateFontIndirectW(&font));
  if (!made) return;
  // The control lets go of the old font before it is deleted.
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(made.get()), redraw ? TRUE : FALSE);
  keep = std::move(made);
}

}  // namespace

void CFlashOneKeyMFCDlg::SetProgressView(bool progress) {
  for (int id : kProgressViewControls) ::ShowWindow(Item(id), progress ? SW_SHOW : SW_HIDE);
  for (int id : kNoticeViewControls) ::ShowWindow(Item(id), progress ? SW_HIDE : SW_SHOW);
  FocusFirstControl(hwnd_);
}

void CFlashOneKeyMFCDlg::ShowNotice(const wchar_t* text) {
  SetProgressView(false);
  ::SetDlgItemTextW(hwnd_, IDC_NOTICE_BOX, text);
}

void CFlashOneKeyMFCDlg::ShowWarning() {
  APPLOG("Warning Display Enter!");
  ShowNotice(UiText(IDS_NOTICE_WARNING));
}

void CFlashOneKeyMFCDlg::ShowRecoveryNotice() {
  const wchar_t* unknown = UiText(IDS_UNKNOWN);
  SetText(hwnd_, IDC_MODULE_ID, UiText(IDS_MODULE_ID_LINE, {UiText(IDS_UNKNOWN_DOWNLOAD_MODE)}));
  SetText(hwnd_, IDC_FW_VERSION, UiText(IDS_FW_VERSION_LINE, {unknown}));
  SetText(hwnd_, IDC_IMEI_HIDDEN, UiText(IDS_IMEI_LINE, {unknown}));
  SetText(hwnd_, IDC_IMEI, UiText(IDS_IMEI_LINE, {unknown}));
  const auto& entry = flow_.Run().journalEntry;
  if (!entry) {
    ShowNotice(UiText(IDS_NOTICE_RECOVERY));
    return;
  }
  // The update the journal says was cut off; short enough for the notice
  // box (which does not scroll) with long version texts.
  const std::wstring before = entry->versionBefore.empty() ? UiText(IDS_UNKNOWN_VERSION) : entry->versionBefore;
  ShowNotice(UiText(IDS_NOTICE_INTERRUPTED, {before, entry->carriedVersion, ReadableStartTime(*entry)}).c_str());
}

void CFlashOneKeyMFCDlg::ShowProgressBar(bool show) {
  ::ShowWindow(Item(IDC_PROGRESS_LABEL), show ? SW_SHOW : SW_HIDE);
  ::ShowWindow(Item(IDC_PROGRESS), show ? SW_SHOW : SW_HIDE);
  ::EnableWindow(Item(IDC_UPGRADE), show ? TRUE : FALSE);
}

LRESULT CFlashOneKeyMFCDlg::OnUpdateInfo(WPARAM kind, LPARAM text) {
  switch (kind) {
    case ShowModuleInfo: {
      const ModuleInfo& module = flow_.Run().moduleInfo;
      SetText(hwnd_, IDC_MODULE_ID, UiText(IDS_MODULE_ID_LINE, {module.ModuleID}));
      SetText(hwnd_, IDC_FW_VERSION, UiText(IDS_FW_VERSION_LINE, {module.FwVersion}));
      SetText(hwnd_, IDC_IMEI_HIDDEN, UiText(IDS_IMEI_LINE, {module.IMEI}));
      SetText(hwnd_, IDC_IMEI, UiText(IDS_IMEI_LINE, {module.IMEI}));
      break;
    }
    case ShowFlsInfo: {
      // Set first: the init-check thread waits for it, whatever was read.
      flow_.Run().FlsInfoReady = true;
      const FlsInfo& firmware = flow_.Run().flsInfo;
      SetText(hwnd_, IDC_FLS_MODULE_ID, UiText(IDS_FLS_MODULE_ID_LINE, {firmware.FlsModuleID}));
      SetText(hwnd_, IDC_FLS_VERSION, UiText(IDS_FLS_VERSION_LINE, {firmware.FlsVersion}));
      break;
    }
    case ShowStatusText:
      // Any process can post this message: lParam is taken only as one of
      // the status line's own text IDs, never read through, and anything
      // else is ignored.
      if (IsStatusLineText(text)) ::SetWindowTextW(statusLine, UiText(static_cast<TextId>(text)));
      break;
    case ShowVerifyNoDevice:
      ::SetWindowTextW(statusLine, UiText(IDS_STATUS_VERIFY_NO_DEVICE));
      break;
    default:
      break;
  }
  return 0;
}

void CFlashOneKeyMFCDlg::SetProgramIcons() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // Shared resource icons: the system keeps them for the life of the process.
  programIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON),
                                                LR_SHARED));
  programIconSmall = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                     ::GetSystemMetrics(SM_CXSMICON),
                                                     ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(programIcon));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(programIconSmall));
}

void CFlashOneKeyMFCDlg::SetFirstTexts() {
  for (const auto& first : kFirstTexts) ::SetDlgItemTextW(hwnd_, first.control, UiText(first.text));
}

void CFlashOneKeyMFCDlg::EnlargeFonts() {
  // The template's font, as the dialog manager made it for this window's
  // scale; the window is not visible yet, so nothing is redrawn.
  HFONT current = reinterpret_cast<HFONT>(::SendMessageW(hwnd_, WM_GETFONT, 0, 0));
  if (current == nullptr) current = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  if (::GetObjectW(current, sizeof dialogFont, &dialogFont) == 0) return;
  dialogFontDpi = WindowDpi(hwnd_);
  EnlargeFont(Item(IDC_SLOGAN), dialogFont, dialogFontDpi, dialogFontDpi, 5, 4, false, sloganFont);
  EnlargeFont(Item(IDC_NOTICE_BOX), dialogFont, dialogFontDpi, dialogFontDpi, 7, 6, false, noticeFont);
  // At another scale the window makes these two again itself (OnDpiChanged).
  KeepControlFont(Item(IDC_SLOGAN));
  KeepControlFont(Item(IDC_NOTICE_BOX));
}

void CFlashOneKeyMFCDlg::ArrangePictures() {
  // The pictures stand where the template puts them, at their template
  // size (the owner-drawn controls keep it); the footer strip's template
  // width is the client's, and it is held to the client's width whatever
  // size the window is given.
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  HWND strip = Item(IDC_FOOTER_STRIP);
  const RECT place = ClientRectOf(hwnd_, strip);
  ::SetWindowPos(strip, nullptr, 0, place.top, client.right, place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  DrawPictures(hwnd_);
  ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CFlashOneKeyMFCDlg::OnDpiChanged(UINT dpi, const RECT& suggested) {
  if (dpi == 0) return;
  ::SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  EnlargeFont(Item(IDC_SLOGAN), dialogFont, dialogFontDpi, dpi, 5, 4, true, sloganFont);
  EnlargeFont(Item(IDC_NOTICE_BOX), dialogFont, dialogFontDpi, dpi, 7, 6, true, noticeFont);
  ArrangePictures();
}

void CFlashOneKeyMFCDlg::OnLogButton() {
  RECT window{};
  ::GetWindowRect(hwnd_, &window);
  const WindowSize size = LogButtonWindowSize(window.bottom - window.top);
  ::SetWindowPos(hwnd_, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CFlashOneKeyMFCDlg::OnPaintIconic() {
  if (!::IsIconic(hwnd_)) return false;
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(hwnd_, &paint);
  ::SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  ::DrawIcon(dc, x, y, programIcon);
  ::EndPaint(hwnd_, &paint);
  return true;
}

}  // namespace q760
