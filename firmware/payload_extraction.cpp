// The work folder and the payload written into it from the program's own
// resources.
#include <cstdlib>

#include "app/exit_code.h"
#include "app/main_dialog.h"
#include "app/status_texts.h"
#include "firmware/payload_layout.h"
#include "support/app_log.h"
#include "support/handles.h"
#include "support/housekeeping.h"

namespace q760 {
namespace {

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool CFlashOneKeyMFCDlg::BuildWorkFolderPath() {
  ::SetWindowTextW(statusLine, kStatusInitializing);
  wchar_t base[MAX_PATH + 1] = {};
  DWORD length = ::GetTempPathW(MAX_PATH, base);
  std::wstring folder;
  if (length != 0 && length <= MAX_PATH) {
    folder.assign(base, length);  // ends in a backslash
  } else {
    length = ::GetCurrentDirectoryW(MAX_PATH, base);
    if (length == 0 || length > MAX_PATH) {
      ::SetWindowTextW(statusLine, kStatusNoBaseFolder);
      return false;
    }
    folder.assign(base, length);
    folder += L'\\';
  }
  WorkFolder = folder + kWorkFolderName;

  // Every run starts from an empty folder; a failed earlier run left its
  // files (and perhaps links someone put there: those are removed as links).
  const std::wstring bare = WorkFolder.substr(0, WorkFolder.size() - 1);
  if (IsDirectory(bare)) DeleteDirectory(bare);
  return true;
}

void CFlashOneKeyMFCDlg::ExtractPayload() {
  APPLOG("Collating resources Enter!");
  if (!IsDirectory(WorkFolder)) {
    ::Sleep(200);
    if (!::CreateDirectoryW(WorkFolder.c_str(), nullptr)) {
      APPLOG("Create Directory fail, exit=8");
      std::exit(ToInt(ExitCode::WorkFolderFailed));
    }
  }
  for (const PayloadFile& file : PayloadFiles(Is64BitWindows)) {
    ExtractResourceFile(file.fileName, file.resourceId, file.resourceType);
  }
  APPLOG("Collating resources Done!");
}

bool CFlashOneKeyMFCDlg::ExtractResourceFile(const std::wstring& fileName, int resourceId,
                                             const std::wstring& resourceType) {
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(resourceId), resourceType.c_str());
  if (found == nullptr) {
    APPLOG("FindResource error=0x%X", static_cast<unsigned>(::GetLastError()));
    return false;
  }
  HGLOBAL loaded = ::LoadResource(nullptr, found);
  const DWORD size = ::SizeofResource(nullptr, found);
  if (loaded == nullptr || size == 0) {
    APPLOG("LoadResource ==NULL or SizeofResource =0x%X", static_cast<unsigned>(size));
    return false;
  }
  const void* bytes = ::LockResource(loaded);

  // Straight from the mapped resource, in one write. A file that cannot be
  // written (access denied, disk full, a folder of that name in the way) is
  // not success: every later stage would run on a missing or cut tool or
  // container, so the start-up ends here as for a folder that cannot be made.
  const std::wstring target = WorkFolder + fileName;
  UniqueFileHandle file(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!file || !::WriteFile(file.get(), bytes, size, &written, nullptr) || written != size) {
    const DWORD error = ::GetLastError();
    APPLOG("Cannot write payload file %ws, error=%u, exit=8", target.c_str(), static_cast<unsigned>(error));
    std::exit(ToInt(ExitCode::WorkFolderFailed));
  }
  file.reset();

  if (IsDownloadToolResource(resourceId)) DownloadToolPath = target;
  if (IsFlsFileResource(resourceId)) FlsFilePath = target;
  return true;
}

}  // namespace q760
