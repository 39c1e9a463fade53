#pragma once

#include <objbase.h>

namespace q760 {

// A single-threaded apartment on the window's thread for the length of one
// call into a system object, left again at its end. The window's thread
// keeps no apartment of its own between calls: the module's channel may
// join the multithreaded one on the same thread during the start-up. When
// the thread is already in an apartment of either kind, that one is used
// and left as it is.
class ComScope {
 public:
  ComScope() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  // COM can be used on this thread for the scope's length.
  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

}  // namespace q760
