#include "app/window/window_run_port.h"

#include <commctrl.h>

#include "app/texts/ui_texts.h"
#include "app/window/resource_ids.h"

namespace q760 {

void WindowRunPort::Attach(HWND dialog) {
  dialog_ = dialog;
  statusLine_ = dialog != nullptr ? ::GetDlgItem(dialog, IDC_STATUS_LINE) : nullptr;
  outputBox_ = dialog != nullptr ? ::GetDlgItem(dialog, IDC_OUTPUT_BOX) : nullptr;
  progressBar_ = dialog != nullptr ? ::GetDlgItem(dialog, IDC_PROGRESS) : nullptr;
}

void WindowRunPort::ShowStatus(TextId text) { ::SetWindowTextW(statusLine_, UiText(text)); }

void WindowRunPort::ShowFilledStatus(const std::wstring& text) { ::SetWindowTextW(statusLine_, text.c_str()); }

void WindowRunPort::PostStatus(TextId text) {
  ::PostMessageW(dialog_, WM_UPDATE_INFO, ShowStatusText, static_cast<LPARAM>(text));
}

void WindowRunPort::ShowModuleIdentity() { ::PostMessageW(dialog_, WM_UPDATE_INFO, ShowModuleInfo, 0); }

void WindowRunPort::ShowFirmwareIdentity() { ::PostMessageW(dialog_, WM_UPDATE_INFO, ShowFlsInfo, 0); }

void WindowRunPort::ShowVerifyNoDevice() {
  ::PostMessageW(dialog_, WM_UPDATE_INFO, q760::ShowVerifyNoDevice, 0);
}

void WindowRunPort::ShowUpToDate() {
  ::SetDlgItemTextW(dialog_, IDC_SLOGAN, UiText(IDS_SLOGAN_UP_TO_DATE));
  ::SendMessageW(dialog_, WM_RUN_PROGRESS, RunVerified, 0);
}

void WindowRunPort::ShowDownloadView() {
  ::SetWindowTextW(statusLine_, L"");
  ::ShowWindow(::GetDlgItem(dialog_, IDC_PROGRESS_LABEL), SW_SHOW);
  ::ShowWindow(::GetDlgItem(dialog_, IDC_PROGRESS), SW_SHOW);
  ::EnableWindow(::GetDlgItem(dialog_, IDC_UPGRADE), TRUE);
  ::EnableWindow(::GetDlgItem(dialog_, IDC_UPGRADE), FALSE);
  ::SendMessageW(progressBar_, PBM_SETRANGE32, 0, 100);
  ::SendMessageW(progressBar_, PBM_SETSTEP, 1, 0);
}

void WindowRunPort::SetProgress(int position) {
  ::SendMessageW(progressBar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  ::SendMessageW(dialog_, WM_RUN_PROGRESS, RunProgressPercent, 0);
}

void WindowRunPort::ShowUpdateFailed() { ::SendMessageW(dialog_, WM_RUN_PROGRESS, RunFailed, 0); }

void WindowRunPort::LimitOutput(size_t characters) {
  ::SendMessageW(outputBox_, EM_SETLIMITTEXT, characters, 0);
}

size_t WindowRunPort::OutputLength() {
  return static_cast<size_t>(::SendMessageW(outputBox_, WM_GETTEXTLENGTH, 0, 0));
}

void WindowRunPort::AppendOutput(const std::wstring& text, size_t end) {
  ::SendMessageW(outputBox_, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
  ::SendMessageW(outputBox_, EM_SCROLLCARET, 0, 0);
  ::SendMessageW(outputBox_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void WindowRunPort::ReplaceOutput(const std::wstring& text) {
  ::SetWindowTextW(outputBox_, text.c_str());
  const LRESULT end = ::SendMessageW(outputBox_, WM_GETTEXTLENGTH, 0, 0);
  ::SendMessageW(outputBox_, EM_SETSEL, static_cast<WPARAM>(end), end);
  ::SendMessageW(outputBox_, EM_SCROLLCARET, 0, 0);
}

void WindowRunPort::PostNextStage(NextStage stage) {
  UINT message = WM_UPDATE_FINISH;
  if (stage == NextStage::Driver) message = WM_INSTALL_DRIVER;
  if (stage == NextStage::Download) message = WM_START_DOWNLOAD;
  ::PostMessageW(dialog_, message, 0, 0);
}

void WindowRunPort::AllowLeaving(bool allowed) {
  ::EnableWindow(::GetDlgItem(dialog_, IDC_CANCEL_BUTTON), allowed ? TRUE : FALSE);
}

}  // namespace q760
