#pragma once

// Calls into the Mobile Broadband service with a bound of their own. The
// service answers most requests through events, which the channel awaits
// for a bounded time; a call itself may not return at all (a service hung
// in a driver request, or one that waits on a lock of its own). The calls
// of one user (a port, a check or reset) therefore run on a thread of its
// own, one after the other, and the user waits for each at most
// kMbnCallLimitMs (support/waits.h). A call that has not returned by then
// counts as one the service did not answer, and the user goes on without
// calling the service again.
//
// How such a call is left behind safely: the user only stops waiting. It
// does not end the thread (that could leave a lock of the service's held
// for ever); the thread ends whenever the call returns, if ever. Everything
// the call touches belongs to it: the interface pointers it calls through
// are its own references (copies of the user's), its inputs are copies,
// and what it hands back lands in a result both sides own
// (std::shared_ptr), which the user reads only after the call returned in
// time. So a late return writes into memory that is still there, and
// nothing the user has let go of.
//
// The calls run in the multithreaded apartment, whatever apartment the
// user's thread is in (the start-up runs on the window's thread, which the
// shell made single-threaded): the user's thread enters it for its whole
// life, which keeps that apartment, and with it the interface pointers made
// in it, alive until the user lets go of them there.

#include <windows.h>

#include <functional>
#include <memory>

#include "support/handles.h"
#include "support/waits.h"

namespace q760 {

// The result a call is given when it did not return in time.
inline constexpr HRESULT kMbnCallNotReturned = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

// One user's thread for its calls into the service.
class MbnCaller {
 public:
  MbnCaller();
  // Ends the thread; one still in a call left behind ends on its own.
  ~MbnCaller();
  MbnCaller(const MbnCaller&) = delete;
  MbnCaller& operator=(const MbnCaller&) = delete;

  // Runs `call` on the thread and waits up to `limitMs` for it. True when
  // it returned in time. False when it did not (the thread is left behind)
  // and, without running it, after one that did not or when the thread
  // could not be started.
  bool Call(DWORD limitMs, std::function<void()> call);

  struct State;

 private:
  std::shared_ptr<State> state_;
  UniqueHandle thread_;
  bool leftBehind_ = false;
};

}  // namespace q760
