#include "records/result_file.h"

#include <windows.h>

#include "support/handles.h"
#include "support/waits.h"

namespace q760 {
namespace {
}  // namespace

bool ReplaceFileWhole(const std::wstring& path, const std::string& content) {
  // The process ID keeps two runs (or a run and a leftover) apart.
  const std::wstring fresh = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L".new";
  {
    // Created new in the log folder, whose DACL it inherits.
    UniqueFileHandle file(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    const bool whole = ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                                   nullptr) &&
                       written == content.size() && ::FlushFileBuffers(file.get());
    if (!whole) {
      file.reset();
      ::DeleteFileW(fresh.c_str());
      return false;
    }
  }
  // A collector reading the old file blocks the rename while it holds it,
  // and usually holds it briefly.
  for (int attempt = 0; attempt < static_cast<int>(kResultRenameAttempts); ++attempt) {
    if (attempt > 0) ::Sleep(kResultRenamePauseMs);
    if (::MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
  }
  ::DeleteFileW(fresh.c_str());
  return false;
}

}  // namespace q760
