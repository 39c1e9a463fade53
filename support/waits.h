#pragma once

// The bounds of the program's waits, kept together: the deployment guide's
// table of waits (docs/DEPLOYMENT.md, "How long a run may take") is read by
// a test and compared with these, so a bound changed here and not there (or
// the other way round) fails the build's tests. Bounds that live beside the
// rule that uses them (the driver wait in flashing/driver_rules.h, the
// verification in flashing/verify_schedule.h, the companion service's stop
// in support/service_rules.h, the folder removal in support/directory_walk.h)
// stay there and are compared the same way.

#include <cstdint>

namespace q760 {

// Service mode: the companion service starts the program before it is
// ready to be watched.
inline constexpr uint32_t kServiceModeStartPauseMs = 15000;
// A failure's text stays in the window this long before the exit (start-up
// failures found by Test mode's init-check thread; exits 14 to 19).
inline constexpr uint32_t kFailurePauseMs = 3000;

// The work folder is made this long after it was found missing.
inline constexpr uint32_t kWorkFolderMakePauseMs = 200;
// The container tool: its run, then its end once it was ended.
inline constexpr uint32_t kFlsToolWaitMs = 5000;
inline constexpr uint32_t kFlsToolEndWaitMs = 1000;
// Test mode's init-check thread waits this long for the carried firmware's
// identity, counted from the end of the module query.
inline constexpr uint32_t kFlsInfoWaitMs = 5000;

// AT commands over the COM port: each byte written, the answer, and the
// cancellation of a transfer that did not finish (after which the port's
// transfers return at once). The pauses between a command and its answer.
inline constexpr uint32_t kSerialByteWriteWaitMs = 1000;
inline constexpr uint32_t kSerialReadWaitMs = 2000;
inline constexpr uint32_t kSerialCancelWaitMs = 6000;
inline constexpr uint32_t kSerialReadCancelWaitMs = 500;
inline constexpr uint32_t kSerialLongestCommandBytes = 12;  // "AT+CGSN?\r\n" and its zero byte fit
inline constexpr uint32_t kProbeSettleMs = 200;
inline constexpr uint32_t kQuerySettleMs = 100;

// AT commands over the Mobile Broadband service: each of the command
// session's opening, the command and the session's closing is awaited this
// long. The pauses of the module query's retries and of the reset.
inline constexpr uint32_t kMbimAnswerWaitMs = 3000;
// Each call into the Mobile Broadband service (module/mbn_call.h); one that
// has not returned by then counts as not answered.
inline constexpr uint32_t kMbnCallLimitMs = 5000;
inline constexpr uint32_t kMbimWarmUpRetryMs = 2000;
inline constexpr uint32_t kMbimVersionRetryMs = 500;
inline constexpr uint32_t kMbimCommandPauseMs = 300;

// The driver package installer, at the installation and at the removal: a
// person at a Normal run may be answering Windows' own driver prompt.
inline constexpr uint32_t kDriverInstallerLimitMs = 180000;
// An installer ended past its limit is gone this long after (ending a
// process is asynchronous).
inline constexpr uint32_t kInstallerEndWaitMs = 2000;

// The flash tool: taken for hung after this long without output, and after
// this long in all without an outcome.
inline constexpr uint32_t kToolSilenceLimitMs = 5 * 60 * 1000;
inline constexpr uint32_t kToolRunLimitMs = 15 * 60 * 1000;
// Once the tool has ended, what is still in its pipe is awaited this long.
inline constexpr uint32_t kToolLastOutputWaitMs = 1000;
// One step of the progress bar's animations (a percent).
inline constexpr uint32_t kProgressAnimationStepMs = 50;

// The finishing stage's pauses after the driver's removal and after the
// work folder's.
inline constexpr uint32_t kAfterDriverRemovalMs = 500;
inline constexpr uint32_t kAfterFolderRemovalMs = 2000;
// Service mode's exit: the companion service's executable is deleted again
// after this pause when its process still held it.
inline constexpr uint32_t kServiceExeDeleteRetryMs = 1000;
// The result file's rename over the old one, tried this often with this
// pause while a reader holds the old one.
inline constexpr uint32_t kResultRenameAttempts = 5;
inline constexpr uint32_t kResultRenamePauseMs = 100;

// "-startup": the companion service's answer to the handshake.
inline constexpr uint32_t kHandshakeWaitMs = 30000;

}  // namespace q760
