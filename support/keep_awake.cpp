#include "support/keep_awake.h"

namespace q760 {

bool KeepAwake::Start() {
  if (thread_) return true;
  stop_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop_) return false;
  thread_.reset(::CreateThread(nullptr, 0, Hold, this, 0, nullptr));
  return static_cast<bool>(thread_);
}

void KeepAwake::Stop() {
  if (!thread_) return;
  ::SetEvent(stop_.get());
  ::WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
  stop_.reset();
}

DWORD WINAPI KeepAwake::Hold(LPVOID parameter) {
  auto* self = static_cast<KeepAwake*>(parameter);
  self->request_(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  ::WaitForSingleObject(self->stop_.get(), INFINITE);
  self->request_(ES_CONTINUOUS);
  return 0;
}

}  // namespace q760
