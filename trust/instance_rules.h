#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q760 {

// What the run could learn of another process's token.
enum class TokenOfProcess {
  Elevated,     // Administrators enabled, or LocalSystem
  NotElevated,  // read, and neither
  Unreadable,   // the process or its token could not be opened
};

// How another process's image relates to this program's.
enum class ImageOfProcess {
  SameFile,    // the very file this process runs (same volume, same file ID)
  SameSigner,  // another file, but both are signed and by the same signer
  Other,       // another file, not signed by our signer (or not signed)
  Unknown,     // the image could not be found or opened
};

// One process as a snapshot of the system lists it, with its start time
// when it could be read (0 and `startKnown` false when it could not). The
// token and the image are read only for the processes that
// ProcessesToExamine names; for the others they stay as below.
struct ProcessEntry {
  uint32_t pid = 0;
  uint32_t parentPid = 0;
  std::wstring name;  // executable file name, no path
  uint64_t start = 0;
  bool startKnown = false;
  TokenOfProcess token = TokenOfProcess::Unreadable;
  ImageOfProcess image = ImageOfProcess::Unknown;
};

// Whether a process is a running copy of this program, from what could be
// read of it. Any user may start a program of this name and make the
// single-instance mutex first, so neither the name nor the mutex counts:
// a copy runs elevated (or as LocalSystem), which a less privileged user
// cannot arrange, and runs this program, the same file or one signed by the
// same signer. A process whose token cannot be read (another account's,
// LocalSystem's seen from an administrator's run on some systems) counts
// only when it runs this very file.
bool IsRunningCopy(TokenOfProcess token, ImageOfProcess image);

// The processes whose token and image the rule needs: those of the
// program's name (`ownName`, or the shipped name, letter case ignored)
// other than this one, and the parents of the flash and container tools,
// whatever their name (a copy renamed is found through the tool it runs).
std::vector<uint32_t> ProcessesToExamine(const std::vector<ProcessEntry>& processes, uint32_t self,
                                         const std::wstring& ownName);

// What tells that another copy of this program runs.
struct OtherCopy {
  enum class Kind { None, Program, Tool };
  Kind kind = Kind::None;
  uint32_t pid = 0;      // the copy, or the tool that shows it
  uint32_t copyPid = 0;  // the copy itself, whose window a second start raises
};

// A process of the program's name that is not a running copy, and why.
struct IgnoredProcess {
  uint32_t pid = 0;
  const char* why = "";  // "not elevated", "another image", "cannot be examined"
};

struct CopySearch {
  OtherCopy found;
  std::vector<IgnoredProcess> ignored;
};

// The single-instance decision over a snapshot. Of two running copies only
// the older makes the younger end: older is the earlier start, or the lower
// process ID when both started at the same moment (two copies started
// together both see each other, and exactly one of them goes on). A start
// time that could not be read counts as older: in doubt, a copy runs.
//  - A running copy (IsRunningCopy) other than this one, older than it, is
//    found as Program.
//  - A flash or container tool counts as its parent does: found as Tool
//    when its parent is such an older running copy that started before the
//    tool (process IDs are reused: a parent ID that now names a younger
//    process is not the tool's parent). The tool itself proves nothing.
// The one process spared is this one's own parent when `spareParent` (this
// copy was started through the elevation prompt by the copy that waits for
// it): a process of the program's name that started before this one.
// Every other process of the program's name that is not a running copy is
// listed in `ignored`.
CopySearch FindOtherCopy(const std::vector<ProcessEntry>& processes, uint32_t self, const std::wstring& ownName,
                         bool spareParent);

// The one log line that names the ignored processes; empty when none.
std::string IgnoredProcessesLine(const std::vector<IgnoredProcess>& ignored);

}  // namespace q760
