#pragma once

// A small process that runs one step of the flash driver stage as the
// product's driver and finishing threads do, so that the tests see the
// steps that end the process (exit codes 12, 13, 14, 20) end a real one:
//
//   driver_stage_host install|remove <work folder without its closing \> [wait limit in seconds
//                     [installer limit in ms]]
//   driver_stage_host extract <work folder without its closing \>
//
// "extract" writes the installer and the package of this Windows' set into
// the folder from the host's own resources (it carries the product's
// payload), replacing what is there: the steps run only on files equal to
// the carried ones.
//
// It sets the product's error mode and writes the product's log (as with
// "-log"). When the step returns instead of ending the process, the host
// ends with one of the codes below, outside the product's own.

namespace q760::testkit {

inline constexpr int kHostInstallPostedDownload = 100;  // install returned, WM_START_DOWNLOAD posted
inline constexpr int kHostInstallPostedNothing = 101;   // install returned without posting
inline constexpr int kHostRemoveReturned = 102;
inline constexpr int kHostBadArguments = 103;
inline constexpr int kHostExtracted = 104;
inline constexpr int kHostExtractFailed = 105;

}  // namespace q760::testkit
