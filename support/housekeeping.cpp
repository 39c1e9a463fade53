#include "support/housekeeping.h"

#include <winternl.h>

#include "support/app_log.h"
#include "support/directory_walk.h"
#include "support/handles.h"
#include "trust/secure_files.h"
#include "trust/work_folder.h"

namespace q760 {
namespace {

// What the walk opens each object with: listing a folder, reading the kind,
// clearing attributes. No deletion yet, and every kind of sharing, so that a
// process holding the folder as its current folder (it shares reading and
// writing, not deletion) does not keep the walk out of it. The walk works
// on the open object only (children are opened relative to it), so a name
// changed meanwhile leads it nowhere else.
constexpr ACCESS_MASK kNodeAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kNodeSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr NTSTATUS kStatusSharingViolation = static_cast<NTSTATUS>(0xC0000043L);

// Opens `name` relative to the open `folder` (an empty name: `folder`'s own
// object again) without following a link.
NTSTATUS OpenRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, UniqueFileHandle& opened) {
  return OpenInFolder(folder, name, access, kNodeSharing, FILE_OPEN, FILE_OPEN_FOR_BACKUP_INTENT, opened);
}

class Win32Node : public TreeFileSystem::Node {
 public:
  explicit Win32Node(UniqueFileHandle handle) : handle_(std::move(handle)) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handle_.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
      directory = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      link = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    } else {
      link = true;  // unknown kind: never entered, at most removed itself
    }
  }
  HANDLE get() const { return handle_.get(); }

 private:
  UniqueFileHandle handle_;
};

class Win32TreeFileSystem : public TreeFileSystem {
 public:
  // `expectedRoot`: the root must be that object (the work folder this run
  // held until now), else it is not entered.
  explicit Win32TreeFileSystem(const FolderIdentity* expectedRoot = nullptr) : expectedRoot_(expectedRoot) {}
  std::unique_ptr<Node> OpenRoot(const std::wstring& path) override {
    UniqueFileHandle handle(::CreateFileW(path.c_str(), kNodeAccess, kNodeSharing, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) return nullptr;
    FolderIdentity found;
    if (expectedRoot_ != nullptr && (!IdentityOf(handle.get(), found) || !(found == *expectedRoot_))) {
      APPLOG("Work folder %ws is no longer the folder this run made; it is not deleted.", path.c_str());
      return nullptr;
    }
    return std::make_unique<Win32Node>(std::move(handle));
  }
  // Opened by name relative to the open parent, so no path is looked up again.
  std::unique_ptr<Node> OpenChild(Node& folder, const std::wstring& name) override {
    UniqueFileHandle handle;
    if (OpenRelative(static_cast<Win32Node&>(folder).get(), name, kNodeAccess, handle) < 0 || !handle) return nullptr;
    return std::make_unique<Win32Node>(std::move(handle));
  }
  std::vector<Entry> List(Node& folder) override {
    std::vector<Entry> entries;
    const HANDLE handle = static_cast<Win32Node&>(folder).get();
    std::vector<LONGLONG> buffer(8192);  // 64 KiB, aligned for the records
    const auto bytes = reinterpret_cast<const char*>(buffer.data());
    FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(handle, kind, buffer.data(), static_cast<DWORD>(buffer.size() * 8))) {
      kind = FileFullDirectoryInfo;
      for (size_t offset = 0;;) {
        const auto* found = reinterpret_cast<const FILE_FULL_DIR_INFO*>(bytes + offset);
        const std::wstring name(found->FileName, found->FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..") {
          entries.push_back({name, (found->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                       (found->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0});
        }
        if (found->NextEntryOffset == 0) break;
        offset += found->NextEntryOffset;
      }
    }
    return entries;
  }
  Removal Remove(Node& node) override {
    const HANDLE handle = static_cast<Win32Node&>(node).get();
    if (!node.directory) {
      // Read-only, hidden and system files go too.
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    // Deletion is asked for last, on the same object opened again through
    // its handle: this open is the one a holder without delete sharing
    // refuses, until it lets go.
    UniqueFileHandle deletable;
    const NTSTATUS opened = OpenRelative(handle, L"", DELETE | SYNCHRONIZE, deletable);
    if (opened == kStatusSharingViolation) return Removal::InUse;
    if (opened < 0 || !deletable) return Removal::Refused;
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (::SetFileInformationByHandle(deletable.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
      return Removal::Marked;
    }
    // A file in the folder that was marked for deletion keeps its name while
    // someone who shares deletion (a scanner reading a new program) still
    // has it open, and the folder is not empty until then.
    return node.directory && ::GetLastError() == ERROR_DIR_NOT_EMPTY ? Removal::InUse : Removal::Refused;
  }
  void Pause(unsigned milliseconds) override { ::Sleep(milliseconds); }
  void Log(const char* format, const std::wstring& path) override { APPLOG(format, path.c_str()); }

 private:
  const FolderIdentity* expectedRoot_;
};

}  // namespace

bool DeleteDirectory(const std::wstring& folder) {
  // The run's own work folder is held open without delete sharing until
  // now; the hold goes right before the walk opens the folder, and the walk
  // enters it only when it is still the object that was held.
  FolderIdentity held;
  const bool wasHeld = ReleaseWorkFolder(folder, held);
  Win32TreeFileSystem fs(wasHeld ? &held : nullptr);
  return DeleteTree(fs, folder);
}

void RestartWindows(bool force, ExitWindowsFunction request) {
  APPLOG("RestartWindows enter, bForce=%s!", force ? "true" : "false");
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) {
    APPLOG("OpenProcessToken failed, Error=%d", static_cast<int>(::GetLastError()));
    return;
  }
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  const BOOL looked_up = ::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid);
  if (looked_up) ::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
  if (!looked_up || ::GetLastError() != ERROR_SUCCESS) {
    APPLOG("AdjustTokenPrivileges failed, Error=%d", static_cast<int>(::GetLastError()));
    return;
  }
  request(EWX_REBOOT | (force ? EWX_FORCE : 0), 0);
  APPLOG("RestartWindows done!");
}

}  // namespace q760
