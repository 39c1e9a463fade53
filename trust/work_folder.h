#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/handles.h"

namespace q760 {

// Where this run's work folder lies, and its name:
// - an elevated administrator's run: the temporary folder (else the
//   current folder) and "vmrDrivertemp\", as ever;
// - LocalSystem: the system's temporary folder is C:\Windows\Temp, where any
//   local user may create folders, and so could make and hold the work
//   folder's name first. Where Windows has it, the folder lies under the
//   SystemTemp that GetTempPath2W gives a LocalSystem caller, in which no
//   standard user can create anything; `tempPath2` is that function, looked
//   up at run time (older systems and Wine 8 lack it). Without it the name
//   gets a random part nobody can guess first, "vmrDrivertemp-<16 hex
//   digits>\", made new; the random part is drawn once per process.
// Ends in a backslash; empty when no base folder can be had.
using TempPath2Function = DWORD(WINAPI*)(DWORD, LPWSTR);
std::wstring WorkFolderPathFor(bool localSystem, TempPath2Function tempPath2);

// The start of the names of work folders with a random part.
constexpr wchar_t kRandomWorkFolderPrefix[] = L"vmrDrivertemp-";

// The random-named work folders earlier runs left in `base` (ending in a
// backslash) that are the runs' own: folders, no links, owned by SYSTEM or
// Administrators. One that any other owner made is not the program's and
// stays. Full paths, without the closing backslash.
std::vector<std::wstring> OwnLeftOverWorkFolders(const std::wstring& base);

// What is found where the work folder is to be made (`path`, no closing
// backslash), judged through one handle opened without following a link and
// without delete sharing (nobody renames or swaps it meanwhile), before
// anything in it is touched. An earlier run's own folder (`Own`) is a
// folder, no reparse point, owned by SYSTEM or Administrators, with a
// protected DACL that lets nobody else write into it or change it, and its
// final path is the path asked for (each folder by its long name): no link
// or junction above it leads elsewhere. Anything else there is another
// party's (`Foreign`, with why): the run leaves it as it is. The user sets
// TEMP, and so may point the work folder's place at any folder of the
// machine, which an administrator's run would otherwise empty.
struct FoundWorkFolder {
  enum class Kind { Nothing, Own, Foreign } kind = Kind::Nothing;
  const char* why = nullptr;  // Foreign: "is a link", "is not a folder", "lies elsewhere on disk", or the descriptor's
  UniqueFileHandle handle;    // Own: the judged folder, still held
};
FoundWorkFolder JudgeFoundWorkFolder(const std::wstring& path);

// The volume the held folder `handle` lies on keeps ACLs (a protected
// descriptor is not silently lost, as on FAT or exFAT) and is a fixed drive.
// nullptr when it does; otherwise why not.
const char* WhyVolumeIsUnfit(HANDLE handle);

// A work folder of this process's own beside `path` (which ends in a
// backslash): the same place, "vmrDrivertemp-<16 hex digits>"; empty when no
// random part could be drawn.
std::wstring FreshWorkFolderBeside(const std::wstring& path);

// The work folder of this process: WorkFolderPathFor with the process's own
// token and this system's GetTempPath2W.
std::wstring WorkFolderPath();

// Which object a path names, as the file system knows it: the volume and
// the file index. Two spellings of one folder agree; a folder put in the
// place of another does not.
struct FolderIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const FolderIdentity& other) const {
    return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
  }
};
bool IdentityOf(HANDLE handle, FolderIdentity& identity);
// Opens `path` afresh to read its identity; `followLinks` false: a link in
// the path's last place is identified as itself.
bool IdentifyFolder(const std::wstring& path, FolderIdentity& identity, bool followLinks = true);

// The work folder lies where less privileged processes may rename folders
// (the user's temporary folder, in Service mode the system's). The run keeps
// the folder it made open, without delete sharing, from its creation until
// its removal: it cannot be renamed away (nor, on Windows, any folder above
// it) while the hold lasts; its files are written and compared through the
// held handle, and before each child starts the folder's path must still
// name the held object.
//
// Takes `handle` as the open work folder `folder` (the path as the run
// spells it; a closing backslash is ignored). One per process.
void HoldWorkFolder(const std::wstring& folder, UniqueFileHandle handle);
// The held folder's handle when `folder` names the held work folder, else
// nullptr. Valid until ReleaseWorkFolder.
HANDLE HeldWorkFolder(const std::wstring& folder);
// Whether the path `folder`, opened afresh without following a link, still
// names the held object (a folder put in its place, or in place of a folder
// above it, does not).
bool WorkFolderPathStillHeld(const std::wstring& folder);
// Lets the hold of `folder` go, right before the folder is removed; true
// with the held object's identity when `folder` was the held one.
bool ReleaseWorkFolder(const std::wstring& folder, FolderIdentity& identity);

// The held folder's final path, as the system resolves the held handle
// (GetFinalPathNameByHandleW: "\\?\C:\..."); empty when `folder` is not the
// held one or the path cannot be had.
std::wstring HeldWorkFolderFinalPath(const std::wstring& folder);
// From now on the hold answers to `newName` instead of `folder` (another
// path of the same folder: its final path); false when `folder` is not the
// held one.
bool RenameHeldWorkFolder(const std::wstring& folder, const std::wstring& newName);

}  // namespace q760
