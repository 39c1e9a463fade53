#pragma once

#include <windows.h>
#include <accctrl.h>

#include <cstdio>
#include <string>

#include "support/handles.h"

namespace q760 {

// The program runs elevated, often as LocalSystem, and writes into places
// where less privileged users of the machine may have been first (the root
// of C:, the system's temporary folder). What it makes there carries an
// explicit security descriptor, and what it finds there is judged by the
// handle it then uses, never by a second look at the path.

enum class FolderAccess {
  AdministratorsOnly,  // full control for SYSTEM and Administrators, nothing else
};

// A security descriptor with a protected DACL (nothing inherited from the
// parent) for CreateDirectoryW and CreateFileW. It names Administrators as
// the owner.
class ProtectedSecurity {
 public:
  explicit ProtectedSecurity(FolderAccess access);
  // nullptr when the descriptor could not be built; callers then refuse to
  // create rather than fall back to default security.
  SECURITY_ATTRIBUTES* Attributes() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  UniqueLocalMemory descriptor_;
  SECURITY_ATTRIBUTES attributes_{};
};

// Opens (or, by `disposition`, creates) `name` relative to the open folder
// `folder` (an empty name: `folder`'s own object again) without following a
// link, for synchronous use: NtCreateFile's disposition and options, its
// status returned. SYNCHRONIZE is always asked for.
LONG OpenInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                  ULONG options, UniqueFileHandle& opened);

enum class NewFolder { Created, AlreadyExists, Failed };

// Creates `path` with the protected DACL. CreateDirectoryW must make the
// folder itself: one that exists already (or a link in its place) is
// reported, never taken over. `error` gets the system error on failure.
NewFolder CreateProtectedFolder(const std::wstring& path, FolderAccess access, DWORD* error = nullptr);

// The access the run keeps its work folder open with: listing it, making
// files in it, reading its identity and security. No deletion: a child that
// is started with the folder as its current folder opens it sharing
// reading and writing only, which an open for deletion would refuse.
constexpr DWORD kHeldFolderAccess = FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE |
                                    FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;

// As CreateProtectedFolder, and the new folder comes back open (`folder`,
// kHeldFolderAccess, shared for reading and writing, not for deletion) from
// the same call that made it: nobody can rename it or put another in its
// place between its creation and its open.
NewFolder CreateProtectedFolderOpen(const std::wstring& path, FolderAccess access, UniqueFileHandle& folder,
                                    DWORD* error = nullptr);

// Makes the new file `name` in the open `folder` for writing, shared with
// nobody: nothing that is there already is taken over or followed, and no
// path is looked up again. It inherits the folder's entries. An invalid
// handle and `error` on failure.
UniqueFileHandle CreateNewFileIn(HANDLE folder, const std::wstring& name, DWORD& error);

// Opens the file `name` in the open `folder` for reading, without following
// a link, shared for reading only (nobody may write, rename or delete it
// while it is open).
UniqueFileHandle OpenFileForReadingIn(HANDLE folder, const std::wstring& name);

// Opens an existing folder without following a link, with no delete
// sharing, so it cannot be renamed or swapped while the handle is held.
UniqueFileHandle OpenFolderNoFollow(const std::wstring& path, DWORD access = FILE_READ_ATTRIBUTES | READ_CONTROL);

bool IsReparsePoint(HANDLE handle);

// Whether the object behind `handle` (a folder, or a kernel object such as
// a mutex) is owned by Administrators or SYSTEM.
bool IsOwnedByAdministratorsOrSystem(HANDLE handle, SE_OBJECT_TYPE type = SE_FILE_OBJECT);

// Opens (creating when absent) a log file without following a link. A file
// that is a reparse point, a folder, or has more than one name (a hard link
// made to another file beforehand) is refused: an invalid handle.
UniqueFileHandle OpenLogFileNoFollow(const std::wstring& path, DWORD share);

// Hands an open file handle to the run time as a text-mode stream opened
// for appending ("a+"), so formatted writes work as on a stream the run time
// opened itself. nullptr (and the handle closed) on failure.
FILE* AppendStreamFromHandle(UniqueFileHandle file);

}  // namespace q760
