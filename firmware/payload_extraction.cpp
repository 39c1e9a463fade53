// The work folder and the payload written into it from the program's own
// resources.
#include "firmware/payload_extraction.h"

#include "firmware/payload_layout.h"
#include "support/app_log.h"
#include "support/handles.h"
#include "support/housekeeping.h"
#include "support/secure_files.h"
#include "support/work_folder.h"

namespace q760 {
namespace {

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool BuildWorkFolderPath(std::wstring& workFolder) {
  workFolder = WorkFolderPath();
  if (workFolder.empty()) return false;

  // Every run starts from an empty folder; a failed earlier run left its
  // files (and perhaps links someone put there: those are removed as links).
  const std::wstring bare = workFolder.substr(0, workFolder.size() - 1);
  if (IsDirectory(bare)) DeleteDirectory(bare);
  return true;
}

ExtractionOutcome ExtractPayload(const std::wstring& workFolder, bool windows64) {
  APPLOG("Collating resources Enter!");
  ExtractionOutcome outcome;
  // The folder lies where other processes of the user (in Service mode:
  // every local user) may create folders. It must be made here, now, with a
  // DACL of its own (SYSTEM and Administrators only, nothing inherited); one
  // that is there already (a left-over that could not be removed, a folder
  // or link someone put in its place) gets nothing written into it.
  ::Sleep(200);
  DWORD error = 0;
  const NewFolder made = CreateProtectedFolder(workFolder, FolderAccess::AdministratorsOnly, &error);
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
  for (const PayloadFile& file : PayloadFiles(windows64)) {
    const std::wstring target = workFolder + file.fileName;
    DWORD error = 0;
    const ResourceWrite written = ExtractResourceFile(target, file.resourceId, file.resourceType, error);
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
  // A new file (CREATE_NEW: nothing there may be taken over or followed),
  // with the folder's protected DACL.
  UniqueFileHandle file(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  DWORD written = 0;
  if (!file || !::WriteFile(file.get(), bytes, size, &written, nullptr) || written != size) {
    error = ::GetLastError();
    return ResourceWrite::Failed;
  }
  return ResourceWrite::Written;
}

}  // namespace q760
