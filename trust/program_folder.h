#pragma once

#include <windows.h>

#include <string>

namespace q760 {

// Whether a folder with `descriptor` lets a user who is not an
// administrator add a file or a folder to it: its DACL, read in order as
// Windows reads it for one who holds Everyone, Users, Authenticated Users
// and INTERACTIVE, grants adding a file or a sub-folder, or changing the
// DACL or the owner (which gives the rest). No DACL at all lets anyone.
// Entries only for what is made inside are left out.
bool OthersMayAddTo(PSECURITY_DESCRIPTOR descriptor);

// The folder the program's image lies in, judged by OthersMayAddTo from its
// descriptor, read through a handle on the folder. Whoever may add files
// there may put a DLL beside the program, which the loader prefers to the
// system's for every library it looks for by name before the program can
// say otherwise. `folder` gets the folder's path.
enum class ProgramFolder { OnlyAdministrators, OthersMayAdd, Unreadable };
ProgramFolder JudgeProgramFolder(std::wstring& folder);

}  // namespace q760
