#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q760 {

// One process as a snapshot of the system lists it, with its start time
// when it could be read (0 and `startKnown` false when it could not).
struct ProcessEntry {
  uint32_t pid = 0;
  uint32_t parentPid = 0;
  std::wstring name;  // executable file name, no path
  uint64_t start = 0;
  bool startKnown = false;
};

// What tells that another copy of this program runs.
struct OtherCopy {
  enum class Kind { None, Program, Tool };
  Kind kind = Kind::None;
  uint32_t pid = 0;  // the copy, or the tool that shows it
};

// The single-instance check beside the mutex (any user can make a mutex of
// that name first, with any DACL, so the mutex alone proves nothing either
// way). A copy runs when the snapshot lists
//  - another process of this program: named as this process's own file
//    (`ownName`) or as the shipped program, letter case ignored; or
//  - a flash or container tool whose parent is such a process and was
//    started before the tool (process IDs are reused: a parent ID that now
//    names a younger process is not the tool's parent).
// The one process spared is this one's own parent when `spareParent` (the
// copy was started through the elevation prompt, and the unelevated copy
// that started it waits for it): it must be a process of this program that
// started before this one. A start time that cannot be read never spares
// and never clears a tool: in doubt, a copy runs.
OtherCopy FindOtherCopy(const std::vector<ProcessEntry>& processes, uint32_t self, const std::wstring& ownName,
                        bool spareParent);

}  // namespace q760
