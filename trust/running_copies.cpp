#include "trust/running_copies.h"

#include <tlhelp32.h>

#include <cwctype>

#include "support/handles.h"
#include "trust/work_folder.h"

namespace q760 {
namespace {

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

bool ImageLiesIn(HANDLE process, const FolderIdentity& folder) {
  std::wstring image(32768, L'\0');
  DWORD length = static_cast<DWORD>(image.size());
  if (!::QueryFullProcessImageNameW(process, 0, image.data(), &length)) return false;
  image.resize(length);
  const size_t slash = image.rfind(L'\\');
  if (slash == std::wstring::npos) return false;
  FolderIdentity imageFolder;
  return IdentifyFolder(image.substr(0, slash + 1), imageFolder) && imageFolder == folder;
}

}  // namespace

bool KillProcessByName(const std::wstring& name) {
  // A flash tool of this program's runs lies in the work folder; a process
  // of that name anywhere else (another user's, another program's) is not
  // ours to end. Folders are compared by identity (volume and file index),
  // so short and long spellings of the temporary folder agree.
  const std::wstring workFolder = WorkFolderPath();
  if (workFolder.empty()) return false;
  FolderIdentity work;
  if (!IdentifyFolder(workFolder, work)) return false;  // no work folder: no tool of ours runs from it
  UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!::Process32FirstW(snapshot.get(), &entry)) return false;
  const std::wstring wanted = Lower(name);
  do {
    if (Lower(entry.szExeFile) != wanted) continue;
    UniqueHandle process(
        ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process || !ImageLiesIn(process.get(), work)) continue;
    ::TerminateProcess(process.get(), 0);
    return true;
  } while (::Process32NextW(snapshot.get(), &entry));
  return false;
}

OtherCopy FindRunningCopy(bool spareParent) {
  std::vector<ProcessEntry> processes;
  UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (snapshot && ::Process32FirstW(snapshot.get(), &entry)) {
    do {
      ProcessEntry process;
      process.pid = entry.th32ProcessID;
      process.parentPid = entry.th32ParentProcessID;
      process.name = entry.szExeFile;
      // Other users' processes (LocalSystem's) may not open: their start
      // stays unknown, which the rules read as "in doubt, a copy runs".
      UniqueHandle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
      FILETIME created{}, exited{}, kernel{}, user{};
      if (handle && ::GetProcessTimes(handle.get(), &created, &exited, &kernel, &user)) {
        process.start = (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
        process.startKnown = true;
      }
      processes.push_back(std::move(process));
    } while (::Process32NextW(snapshot.get(), &entry));
  }
  std::wstring image(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, image.data(), static_cast<DWORD>(image.size()));
  image.resize(length);
  const size_t slash = image.find_last_of(L"\\/");
  const std::wstring ownName = slash == std::wstring::npos ? image : image.substr(slash + 1);
  return FindOtherCopy(processes, ::GetCurrentProcessId(), ownName, spareParent);
}

}  // namespace q760
