#pragma once

namespace q760 {

// Talks to the Mobile Broadband service directly, without an event sink:
// whether it lists its interfaces, and the one-way reset command sent to
// every interface's AT device service. Holds nothing between calls. Each
// call into the service is bounded (module/mbn_call.h): one that does not
// return counts as a failure of its step, and the run ends there with
// kMbnCallNotReturned.
class MbimControl {
 public:
  enum class Mode { Check, ResetCfun, ResetSwReset };

  // COM result code; 0 on success. In Check mode, the code of listing the
  // interfaces. In the reset modes, success means every interface got as far
  // as SetCommand (whatever SetCommand returned), or there was no interface.
  int Run(Mode mode);

  // The service answered the interface listing with exactly S_OK.
  bool Check();

  // Mode is ResetCfun or ResetSwReset; true exactly when Run returned 0.
  bool Reset(Mode mode);
};

}  // namespace q760
