#pragma once

// The work folder and the payload written into it from the program's own
// resources. Nothing here ends the process or shows anything: each step
// returns what happened, and the caller decides.

#include <windows.h>

#include <string>

namespace q760 {

// The work folder (trust/work_folder.h: WorkFolderPath), ending in a
// backslash; a left-over one from an earlier run is removed (for names with
// a random part, every such folder the program made). False when no base
// folder can be had.
bool BuildWorkFolderPath(std::wstring& workFolder);
// The -Check's work folder: a new one of a random name beside it, so that
// the check removes no folder but the one it made; nothing is removed here.
bool BuildCheckWorkFolderPath(std::wstring& workFolder);

struct ExtractionOutcome {
  enum class Kind {
    Done,          // every file written that the program carries
    FolderFailed,  // the work folder could not be made
    FileFailed,    // `path` could not be written, with the system's `error`
    // The folder's final path (`path`) cannot be handed to the children:
    NoDriveLetterPath,  // it has no drive letter (a share, a volume without one)
    PathTooLong,        // a child's path would be longer than MAX_PATH allows
  };
  Kind kind = Kind::Done;
  std::wstring path;
  DWORD error = 0;
  // The folder as its children get it: the held folder's final path as a
  // drive-letter path, ending in a backslash. The hold answers to it from
  // now on, and every later stage uses it as the work folder.
  std::wstring childFolder;
  // Done: where the flash tool and the container went, in `childFolder`.
  std::wstring downloadToolPath;
  std::wstring flsFilePath;
};

// Makes `workFolder` and writes the payload set for this Windows
// (`windows64`) into it. The folder is made open and stays held for the
// process (trust/work_folder.h); the files are written through it. Stops
// at the first file that cannot be written.
ExtractionOutcome ExtractPayload(const std::wstring& workFolder, bool windows64);

enum class ResourceWrite {
  Written,
  Missing,  // no such resource, or an empty one (logged; the caller goes on)
  Failed,   // the file could not be written; `error` says why
};

// Writes one resource (`resourceId` of `resourceType`) as the new file
// `name` in the open `folder`.
ResourceWrite ExtractResourceFile(HANDLE folder, const std::wstring& name, int resourceId,
                                  const std::wstring& resourceType, DWORD& error);
// The same into the folder the full path `target` names.
ResourceWrite ExtractResourceFile(const std::wstring& target, int resourceId, const std::wstring& resourceType,
                                  DWORD& error);

}  // namespace q760
