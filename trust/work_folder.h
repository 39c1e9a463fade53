#pragma once

#include <windows.h>

#include <string>

#include "support/handles.h"

namespace q760 {

// The folder every run writes its payload into: the temporary-files folder
// (or, without one, the current folder) followed by "vmrDrivertemp\". Ends
// in a backslash; empty when neither base folder can be had.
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

}  // namespace q760
