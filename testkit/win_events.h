#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "testkit/window_driver.h"

namespace q760::testkit {

// Accessibility events of one kind, as a screen reader hears them: raised
// by any process (or by `processId` only), taken on this thread while it
// waits for them. One at a time.
class WinEvents {
 public:
  explicit WinEvents(DWORD event, DWORD processId = 0) {
    active_ = this;
    hook_ = ::SetWinEventHook(event, event, nullptr, &WinEvents::Seen, processId, 0,
                              WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNTHREAD);
  }
  ~WinEvents() {
    if (hook_ != nullptr) ::UnhookWinEvent(hook_);
    active_ = nullptr;
  }
  WinEvents(const WinEvents&) = delete;
  WinEvents& operator=(const WinEvents&) = delete;

  bool Hooked() const { return hook_ != nullptr; }

  // Takes events until there are `count` of them or `ms` milliseconds have
  // passed. Each is "<control ID>: <the control's text when it was taken>".
  const std::vector<std::wstring>& Wait(size_t count, DWORD ms) {
    const ULONGLONG end = ::GetTickCount64() + ms;
    for (;;) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
      if (seen_.size() >= count || ::GetTickCount64() >= end) break;
      ::Sleep(10);
    }
    return seen_;
  }

 private:
  static void CALLBACK Seen(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (active_ == nullptr || object != OBJID_CLIENT || child != CHILDID_SELF) return;
    active_->seen_.push_back(std::to_wstring(::GetDlgCtrlID(window)) + L": " + WindowText(window));
  }
  static inline WinEvents* active_ = nullptr;
  HWINEVENTHOOK hook_ = nullptr;
  std::vector<std::wstring> seen_;
};

}  // namespace q760::testkit
