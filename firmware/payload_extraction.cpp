// The work folder and the payload written into it from the program's own
// resources.
#include "firmware/payload_extraction.h"

#include <algorithm>
#include <cwchar>

#include "firmware/payload_layout.h"
#include "support/app_log.h"
#include "support/handles.h"
#include "support/housekeeping.h"
#include "trust/child_paths.h"
#include "trust/secure_files.h"
#include "trust/work_folder.h"
#include "support/waits.h"

namespace q760 {
namespace {

// The longest name a child's path adds to the work folder: the payload's
// files of either set (the tools, the container, the INF the removal names).
size_t LongestPayloadName() {
  size_t longest = 0;
  for (bool windows64 : {true, false}) {
    for (const PayloadFile& file : PayloadFiles(windows64)) longest = std::max(longest, std::wcslen(file.fileName));
  }
  return longest;
}

bool SamePath(std::wstring a, std::wstring b) {
  for (std::wstring* path : {&a, &b}) {
    while (!path->empty() && path->back() == L'\\') path->pop_back();
  }
  return a.size() == b.size() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool BuildWorkFolderPath(std::wstring& workFolder) {
  workFolder = WorkFolderPath();
  if (workFolder.empty()) return false;

  // Every run starts from an empty folder; a failed earlier run left its
  // files (and perhaps links someone put there: those are removed as links).
  const std::wstring bare = workFolder.substr(0, workFolder.size() - 1);
  const size_t slash = bare.rfind(L'\\');
  if (bare.compare(slash + 1, std::wcslen(kRandomWorkFolderPrefix), kRandomWorkFolderPrefix) == 0) {
    // A name of its own for every run: what earlier runs left are the
    // random-named folders the program made (owned by SYSTEM or
    // Administrators); a user's folder of such a name stays.
    for (const std::wstring& old : OwnLeftOverWorkFolders(bare.substr(0, slash + 1))) DeleteDirectory(old);
    return true;
  }
  // TEMP is the user's to set, and may lead (through a junction, or with the
  // folder itself a link) to any folder of the machine: only an earlier
  // run's own folder, judged through its handle, is removed; anything else
  // stays as it is, and this run works in a folder of its own beside it.
  FoundWorkFolder found = JudgeFoundWorkFolder(bare);
  switch (found.kind) {
    case FoundWorkFolder::Kind::Nothing:
      break;
    case FoundWorkFolder::Kind::Own:
      // The walk lets the judged hold go right before it opens the folder,
      // and enters it only when that is the object judged.
      HoldWorkFolder(bare, std::move(found.handle));
      DeleteDirectory(bare);
      break;
    case FoundWorkFolder::Kind::Foreign: {
      const std::wstring fresh = FreshWorkFolderBeside(workFolder);
      APPLOG("Work folder %ws %s; it is left as it is, and this run works in %ws.", workFolder.c_str(), found.why,
             fresh.c_str());
      if (fresh.empty()) return false;
      workFolder = fresh;
      break;
    }
  }
  return true;
}

bool BuildCheckWorkFolderPath(std::wstring& workFolder) {
  // Beside the usual place, never in it: whatever an earlier run left
  // there stays as it is. (A LocalSystem run's name is random already.)
  const std::wstring place = WorkFolderPath();
  workFolder = place.empty() ? place : FreshWorkFolderBeside(place);
  return !workFolder.empty();
}

ExtractionOutcome ExtractPayload(const std::wstring& workFolder, bool windows64) {
  APPLOG("Collating resources Enter!");
  ExtractionOutcome outcome;
  // The folder lies where other processes of the user (in Service mode:
  // every local user) may create folders. It must be made here, now, with a
  // DACL of its own (SYSTEM and Administrators only, nothing inherited); one
  // that is there already (a left-over that could not be removed, a folder
  // or link someone put in its place) gets nothing written into it.
  // It comes back open from the call that makes it, and stays held (no
  // delete sharing) until the run removes it; every file is written through
  // that handle.
  ::Sleep(kWorkFolderMakePauseMs);
  DWORD error = 0;
  UniqueFileHandle folder;
  const NewFolder made = CreateProtectedFolderOpen(workFolder, FolderAccess::AdministratorsOnly, folder, &error);
  if (made != NewFolder::Created) {
    if (made == NewFolder::AlreadyExists) {
      UniqueFileHandle existing = OpenFolderNoFollow(workFolder);
      if (existing && IsReparsePoint(existing.get())) {
        APPLOG("Work folder %ws is a link; nothing is written into it.", workFolder.c_str());
      } else {
        APPLOG("Work folder %ws is there already and could not be removed; nothing is written into it.",
               workFolder.c_str());
      }
    } else {
      APPLOG("Work folder %ws cannot be created, error=%u.", workFolder.c_str(), static_cast<unsigned>(error));
    }
    outcome.kind = ExtractionOutcome::Kind::FolderFailed;
    outcome.error = error;
    return outcome;
  }
  HoldWorkFolder(workFolder, std::move(folder));
  const HANDLE held = HeldWorkFolder(workFolder);
  if (held == nullptr) {
    APPLOG("Work folder %ws cannot be created, error=%u.", workFolder.c_str(), static_cast<unsigned>(::GetLastError()));
    outcome.kind = ExtractionOutcome::Kind::FolderFailed;
    return outcome;
  }
  // On FAT or exFAT (a TEMP on a memory card) the protected descriptor is
  // lost without a word, and anyone could add a library beside a vendor
  // tool while the warning waits; a removable or network drive may be
  // swapped.
  if (const char* why = WhyVolumeIsUnfit(held)) {
    APPLOG("Work folder %ws lies on a volume that %s; nothing is written into it.", workFolder.c_str(), why);
    outcome.kind = ExtractionOutcome::Kind::FolderFailed;
    return outcome;
  }
  // Every path a child is handed or opens is built from the held folder's
  // final path, with its "\\?\" taken off: each of its components is a real
  // folder, which cannot be renamed while the hold lasts, so a junction
  // above the folder that is pointed elsewhere later changes nothing.
  const std::wstring finalPath = HeldWorkFolderFinalPath(workFolder);
  switch (ChildFolderFromFinalPath(finalPath, LongestPayloadName(), outcome.childFolder)) {
    case ChildFolderCheck::Usable:
      break;
    case ChildFolderCheck::NoDriveLetter:
      outcome.kind = ExtractionOutcome::Kind::NoDriveLetterPath;
      outcome.path = finalPath;
      return outcome;
    case ChildFolderCheck::TooLong:
      outcome.kind = ExtractionOutcome::Kind::PathTooLong;
      outcome.path = finalPath;
      return outcome;
  }
  if (!SamePath(outcome.childFolder, workFolder)) {
    APPLOG("Work folder %ws is %ws on disk; its children are handed that path.", workFolder.c_str(),
           outcome.childFolder.c_str());
  }
  RenameHeldWorkFolder(workFolder, outcome.childFolder);
  for (const PayloadFile& file : PayloadFiles(windows64)) {
    const std::wstring target = outcome.childFolder + file.fileName;
    DWORD error = 0;
    const ResourceWrite written = ExtractResourceFile(held, file.fileName, file.resourceId, file.resourceType, error);
    if (written == ResourceWrite::Failed) {
      // Every later stage would run on a missing or cut tool or container.
      outcome.kind = ExtractionOutcome::Kind::FileFailed;
      outcome.path = target;
      outcome.error = error;
      return outcome;
    }
    if (written != ResourceWrite::Written) continue;
    if (IsDownloadToolResource(file.resourceId)) outcome.downloadToolPath = target;
    if (IsFlsFileResource(file.resourceId)) outcome.flsFilePath = target;
  }
  APPLOG("Collating resources Done!");
  return outcome;
}

ResourceWrite ExtractResourceFile(const std::wstring& target, int resourceId, const std::wstring& resourceType,
                                  DWORD& error) {
  const size_t slash = target.rfind(L'\\');
  UniqueFileHandle folder = OpenFolderNoFollow(target.substr(0, slash == std::wstring::npos ? 0 : slash),
                                               FILE_ADD_FILE | SYNCHRONIZE);
  if (!folder) {
    error = ::GetLastError();
    return ResourceWrite::Failed;
  }
  return ExtractResourceFile(folder.get(), target.substr(slash + 1), resourceId, resourceType, error);
}

ResourceWrite ExtractResourceFile(HANDLE folder, const std::wstring& name, int resourceId,
                                  const std::wstring& resourceType, DWORD& error) {
  error = 0;
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(resourceId), resourceType.c_str());
  if (found == nullptr) {
    APPLOG("FindResource error=0x%X", static_cast<unsigned>(::GetLastError()));
    return ResourceWrite::Missing;
  }
  HGLOBAL loaded = ::LoadResource(nullptr, found);
  const DWORD size = ::SizeofResource(nullptr, found);
  if (loaded == nullptr || size == 0) {
    APPLOG("LoadResource ==NULL or SizeofResource =0x%X", static_cast<unsigned>(size));
    return ResourceWrite::Missing;
  }
  const void* bytes = ::LockResource(loaded);

  // Straight from the mapped resource, in one write. A file that cannot be
  // written (access denied, disk full, a folder of that name in the way) is
  // not success: the start-up ends as for a folder that cannot be made.
  // A new file (nothing there may be taken over or followed), made through
  // the folder's handle, with the folder's protected DACL.
  UniqueFileHandle file = CreateNewFileIn(folder, name, error);
  if (!file) return ResourceWrite::Failed;
  DWORD written = 0;
  if (!::WriteFile(file.get(), bytes, size, &written, nullptr) || written != size) {
    error = ::GetLastError();
    return ResourceWrite::Failed;
  }
  return ResourceWrite::Written;
}

}  // namespace q760
