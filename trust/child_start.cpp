#include "trust/child_start.h"

#include <cwchar>
#include <utility>
#include <vector>

#include "trust/child_paths.h"

namespace q760 {
namespace {

using CreateEnvironmentBlockFunction = BOOL(WINAPI*)(LPVOID*, HANDLE, BOOL);
using DestroyEnvironmentBlockFunction = BOOL(WINAPI*)(LPVOID);

// userenv.dll is no known DLL: it is loaded from the system folder only, and
// at run time, never as an import the loader would resolve before the
// program's own search rules are set.
struct UserEnvironment {
  CreateEnvironmentBlockFunction create = nullptr;
  DestroyEnvironmentBlockFunction destroy = nullptr;
};

const UserEnvironment& UserEnvironmentLibrary() {
  static const UserEnvironment library = [] {
    UserEnvironment found;
    const HMODULE module = ::LoadLibraryExW(L"userenv.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return found;
    found.create = reinterpret_cast<CreateEnvironmentBlockFunction>(
        reinterpret_cast<void*>(::GetProcAddress(module, "CreateEnvironmentBlock")));
    found.destroy = reinterpret_cast<DestroyEnvironmentBlockFunction>(
        reinterpret_cast<void*>(::GetProcAddress(module, "DestroyEnvironmentBlock")));
    return found;
  }();
  return library;
}

// The system's variables for no user: no token, nothing inherited from the run.
bool SystemVariables(std::vector<std::wstring>& variables, DWORD& error) {
  const UserEnvironment& library = UserEnvironmentLibrary();
  if (library.create == nullptr || library.destroy == nullptr) {
    error = ERROR_PROC_NOT_FOUND;
    return false;
  }
  void* block = nullptr;
  if (!library.create(&block, nullptr, FALSE)) {
    error = ::GetLastError();
    return false;
  }
  for (const wchar_t* entry = static_cast<const wchar_t*>(block); *entry != 0; entry += wcslen(entry) + 1) {
    variables.emplace_back(entry);
  }
  library.destroy(block);
  return true;
}

bool SystemFolders(std::wstring& system, std::wstring& windows) {
  wchar_t folder[MAX_PATH + 1] = {};
  UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length > MAX_PATH) return false;
  system.assign(folder, length);
  // Not GetWindowsDirectoryW: on a terminal server that may be a folder of the user's.
  length = ::GetSystemWindowsDirectoryW(folder, MAX_PATH);
  if (length == 0 || length > MAX_PATH) return false;
  windows.assign(folder, length);
  return true;
}

// A handle made inheritable for one start; its flag is put back after it.
class InheritableForStart {
 public:
  explicit InheritableForStart(HANDLE handle) : handle_(handle) {
    DWORD flags = 0;
    if (handle_ == nullptr || !::GetHandleInformation(handle_, &flags)) {
      handle_ = nullptr;
      return;
    }
    wasInheritable_ = (flags & HANDLE_FLAG_INHERIT) != 0;
    if (!wasInheritable_) ok_ = ::SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != 0;
  }
  ~InheritableForStart() {
    if (handle_ != nullptr && !wasInheritable_ && ok_) ::SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, 0);
  }
  InheritableForStart(const InheritableForStart&) = delete;
  InheritableForStart& operator=(const InheritableForStart&) = delete;
  bool Ok() const { return handle_ != nullptr && ok_; }

 private:
  HANDLE handle_;
  bool wasInheritable_ = false;
  bool ok_ = true;
};

// The attribute list's memory, and its deletion once it was initialised.
class AttributeList {
 public:
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    memory_.resize(size);
    initialised_ = size != 0 && ::InitializeProcThreadAttributeList(Get(), count, 0, &size) != 0;
  }
  ~AttributeList() {
    if (initialised_) ::DeleteProcThreadAttributeList(Get());
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  bool Ok() const { return initialised_; }
  LPPROC_THREAD_ATTRIBUTE_LIST Get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_.data()); }

 private:
  std::vector<unsigned char> memory_;
  bool initialised_ = false;
};

// An unnamed job that ends what runs in it when its last handle is closed.
UniqueHandle KillOnCloseJob(DWORD& error) {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) {
    error = ::GetLastError();
    return job;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    error = ::GetLastError();
    job.reset();
  }
  return job;
}

}  // namespace

StartedChild StartChild(const ChildStart& start) {
  StartedChild started;
  std::vector<std::wstring> systemVariables;
  std::wstring systemFolder, windowsFolder;
  if (!SystemVariables(systemVariables, started.error)) return started;
  if (!SystemFolders(systemFolder, windowsFolder)) {
    started.error = ::GetLastError() != 0 ? ::GetLastError() : ERROR_PATH_NOT_FOUND;
    return started;
  }
  std::wstring environment =
      EnvironmentBlock(ChildEnvironment(systemVariables, systemFolder, windowsFolder, start.tempFolder));

  // The null device, made for this start alone and closed right after it.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  UniqueFileHandle nul(::CreateFileW(L"\\\\.\\NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!nul) {
    started.error = ::GetLastError();
    return started;
  }
  std::vector<HANDLE> handles{nul.get()};
  if (start.output != nullptr) handles.push_back(start.output);
  InheritableForStart output(start.output);
  if (start.output != nullptr && !output.Ok()) {
    started.error = ::GetLastError() != 0 ? ::GetLastError() : ERROR_INVALID_HANDLE;
    return started;
  }

  AttributeList list(1);
  if (!list.Ok() || !::UpdateProcThreadAttribute(list.Get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                                 handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    started.error = ::GetLastError();
    return started;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = start.show;
  startup.StartupInfo.hStdInput = nul.get();
  startup.StartupInfo.hStdOutput = start.output != nullptr ? start.output : nul.get();
  startup.StartupInfo.hStdError = startup.StartupInfo.hStdOutput;
  startup.lpAttributeList = list.Get();

  UniqueHandle job;
  if (start.inKillOnCloseJob) {
    job = KillOnCloseJob(started.error);
    if (!job) return started;
  }

  // CreateProcessW may write into the command line.
  std::vector<wchar_t> commandLine(start.commandLine.begin(), start.commandLine.end());
  commandLine.push_back(L'\0');
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(start.application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT |
                            (job ? CREATE_SUSPENDED : 0),
                        environment.data(),
                        start.currentFolder.c_str(), &startup.StartupInfo, &info)) {
    started.error = ::GetLastError();
    return started;
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  if (job) {
    // Not one instruction of the child's before it is in the job.
    if (!::AssignProcessToJobObject(job.get(), process.get()) || ::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
      started.error = ::GetLastError();
      ::TerminateProcess(process.get(), started.error);
      return started;
    }
  }
  started.process = std::move(process);
  started.thread = std::move(thread);
  started.processId = info.dwProcessId;
  started.job = std::move(job);
  return started;
}

}  // namespace q760
