#include "testkit/dialog_thread.h"

#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

DialogThread* g_active = nullptr;

UINT RunMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"q760.testkit.DialogThread.Run");
  return message;
}

struct RunRequest {
  const std::function<void()>* work;
  HANDLE done;
};

}  // namespace

DialogThread::~DialogThread() { Stop(); }

bool DialogThread::Start(std::function<void()> runModal, const std::wstring& caption, DWORD timeoutMs) {
  if (!lockReady_) {
    ::InitializeCriticalSection(&lock_);
    lockReady_ = true;
  }
  runModal_ = std::move(runModal);
  thread_ = ::CreateThread(
      nullptr, 0,
      [](LPVOID self) -> DWORD {
        static_cast<DialogThread*>(self)->runModal_();
        return 0;
      },
      this, 0, &threadId_);
  if (thread_ == nullptr) return false;
  window_ = WaitForWindow(caption, timeoutMs, ::GetCurrentProcessId());
  if (window_ == nullptr) return false;
  // Same process: the window procedure may be wrapped from this thread.
  g_active = this;
  original_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogThread::SpyProc)));
  return true;
}

LRESULT CALLBACK DialogThread::SpyProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DialogThread* self = g_active;
  if (message == RunMessage()) {
    auto* request = reinterpret_cast<RunRequest*>(lparam);
    (*request->work)();
    ::SetEvent(request->done);
    return 0;
  }
  if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
    ::EnterCriticalSection(&self->lock_);
    self->commands_.push_back(LOWORD(wparam));
    ::LeaveCriticalSection(&self->lock_);
  }
  return ::CallWindowProcW(self->original_, window, message, wparam, lparam);
}

void DialogThread::Run(const std::function<void()>& work) {
  if (!LoopRunning()) return;
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  RunRequest request{&work, done};
  if (::PostMessageW(window_, RunMessage(), 0, reinterpret_cast<LPARAM>(&request)))
    ::WaitForSingleObject(done, 30000);
  ::CloseHandle(done);
}

bool DialogThread::LoopRunning() const {
  return thread_ != nullptr && ::WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT;
}

std::vector<int> DialogThread::Commands() const {
  ::EnterCriticalSection(&lock_);
  std::vector<int> copy = commands_;
  ::LeaveCriticalSection(&lock_);
  return copy;
}

void DialogThread::Stop() {
  if (thread_ == nullptr) return;
  if (window_ != nullptr && LoopRunning()) {
    HWND window = window_;
    Run([window] { ::DestroyWindow(window); });
  }
  ::PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  ::WaitForSingleObject(thread_, 10000);
  ::CloseHandle(thread_);
  thread_ = nullptr;
  window_ = nullptr;
  g_active = nullptr;
  if (lockReady_) {
    ::DeleteCriticalSection(&lock_);
    lockReady_ = false;
  }
}

}  // namespace q760::testkit
