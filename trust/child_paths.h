#pragma once

// What a child of the elevated run is handed: the folder its paths are built
// from, and its environment. Portable: no windows.h.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace q760 {

// The longest path a child is handed or opens by name, in characters: the
// old limit of MAX_PATH less its terminating NUL.
constexpr size_t kChildPathMax = 259;

enum class ChildFolderCheck {
  Usable,         // `folder` holds the drive-letter path, ending in a backslash
  NoDriveLetter,  // a share, a volume without a letter, or no full path at all
  TooLong,        // a child's path would be longer than kChildPathMax
};

// The work folder's path for its children, from the final path the system
// gives for the held folder ("\\?\C:\...\vmrDrivertemp"): the "\\?\" taken
// off to leave a drive-letter path. Every component of a final path is a
// real folder (no junction, no link, no short name), so a path built from
// it leads where the held handle is, and keeps leading there while the hold
// lasts. `longestName` is the longest name a child's path appends to the
// folder; the folder and that name together must stay within kChildPathMax.
ChildFolderCheck ChildFolderFromFinalPath(std::wstring_view finalPath, size_t longestName, std::wstring& folder);

// The environment a child gets, one "NAME=value" a string, sorted by name
// without regard to case: the system's variables (`systemVariables`, as the
// system builds them for no user), PATH set to the system folder, the
// Windows folder and the system folder's Wbem, and TEMP and TMP set to
// `tempFolder` without a closing backslash (when it is empty, the system's
// own stay). Entries without a
// name (the "=C:" kind) are dropped.
std::vector<std::wstring> ChildEnvironment(const std::vector<std::wstring>& systemVariables,
                                           const std::wstring& systemFolder, const std::wstring& windowsFolder,
                                           const std::wstring& tempFolder);

// The strings as one environment block: each ends in a NUL, and one more NUL
// ends the block.
std::wstring EnvironmentBlock(const std::vector<std::wstring>& variables);

}  // namespace q760
