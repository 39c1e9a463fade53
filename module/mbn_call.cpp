#include "module/mbn_call.h"

#include <objbase.h>

#include <memory>
#include <utility>

namespace q760 {

// Shared by the caller and its thread; whichever lets go last frees it.
struct MbnCaller::State {
  SRWLOCK lock = SRWLOCK_INIT;
  std::function<void()> pending;  // with the lock held
  bool quit = false;              // with the lock held: end after the current call
  UniqueHandle work{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  UniqueHandle done{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

namespace {

DWORD WINAPI CallerThread(LPVOID parameter) {
  // The thread's own reference: a call left behind keeps the state alive.
  std::unique_ptr<std::shared_ptr<MbnCaller::State>> owned(static_cast<std::shared_ptr<MbnCaller::State>*>(parameter));
  const std::shared_ptr<MbnCaller::State> state = *owned;
  owned.reset();
  const HRESULT apartment = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    ::WaitForSingleObject(state->work.get(), INFINITE);
    std::function<void()> call;
    ::AcquireSRWLockExclusive(&state->lock);
    call = std::move(state->pending);
    state->pending = nullptr;
    const bool quit = state->quit;
    ::ReleaseSRWLockExclusive(&state->lock);
    if (quit && !call) break;
    if (call) {
      call();
      call = nullptr;  // its references go here, in the apartment
    }
    ::AcquireSRWLockExclusive(&state->lock);
    const bool leftBehind = state->quit;
    ::ReleaseSRWLockExclusive(&state->lock);
    if (leftBehind) break;  // nobody waits for this call any more
    ::SetEvent(state->done.get());
  }
  if (SUCCEEDED(apartment)) ::CoUninitialize();
  return 0;
}

}  // namespace

MbnCaller::MbnCaller() : state_(std::make_shared<State>()) {
  if (!state_->work || !state_->done) return;
  auto* handedOver = new (std::nothrow) std::shared_ptr<State>(state_);
  if (handedOver == nullptr) return;
  thread_.reset(::CreateThread(nullptr, 0, CallerThread, handedOver, 0, nullptr));
  if (!thread_) delete handedOver;
}

MbnCaller::~MbnCaller() {
  if (!thread_) return;
  ::AcquireSRWLockExclusive(&state_->lock);
  state_->quit = true;
  ::ReleaseSRWLockExclusive(&state_->lock);
  ::SetEvent(state_->work.get());
  // An idle thread ends at once; one still in a call left behind ends when
  // that call returns, if ever, and is not waited for.
  if (!leftBehind_) ::WaitForSingleObject(thread_.get(), kMbnCallLimitMs);
}

bool MbnCaller::Call(DWORD limitMs, std::function<void()> call) {
  if (!thread_ || leftBehind_) return false;
  ::AcquireSRWLockExclusive(&state_->lock);
  state_->pending = std::move(call);
  ::ReleaseSRWLockExclusive(&state_->lock);
  ::SetEvent(state_->work.get());
  if (::WaitForSingleObject(state_->done.get(), limitMs) == WAIT_OBJECT_0) return true;
  // Left behind: the thread ends once the call returns, without a word.
  ::AcquireSRWLockExclusive(&state_->lock);
  state_->quit = true;
  ::ReleaseSRWLockExclusive(&state_->lock);
  leftBehind_ = true;
  return false;
}

}  // namespace q760
