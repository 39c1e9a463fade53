#include "trust/running_copies.h"

#include <tlhelp32.h>

#include <cwctype>

#include "support/handles.h"
#include "trust/image_identity.h"
#include "trust/token_reading.h"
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

CopySearch FindRunningCopy(bool spareParent) {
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
      // Processes that may not be opened keep their start unknown, which
      // the rules read as "in doubt, a copy runs" where the process could
      // otherwise be one.
      UniqueHandle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
      FILETIME created{}, exited{}, kernel{}, user{};
      if (handle && ::GetProcessTimes(handle.get(), &created, &exited, &kernel, &user)) {
        process.start = (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
        process.startKnown = true;
      }
      processes.push_back(std::move(process));
    } while (::Process32NextW(snapshot.get(), &entry));
  }
  const OpenImage own = OpenImageOf(::GetCurrentProcess());
  FileIdentity ownIdentity;
  const bool ownKnown = own.file && IdentityOfFile(own.file.get(), ownIdentity);
  const size_t slash = own.path.find_last_of(L"\\/");
  const std::wstring ownName = slash == std::wstring::npos ? own.path : own.path.substr(slash + 1);
  const uint32_t self = ::GetCurrentProcessId();

  // Our own signer is read once, and only when another elevated process's
  // image is another file (the check hashes the whole image).
  bool ownSignerRead = false;
  std::vector<uint8_t> ownSigner;
  for (const uint32_t pid : ProcessesToExamine(processes, self, ownName)) {
    ProcessEntry* process = nullptr;
    for (ProcessEntry& candidate : processes) {
      if (candidate.pid == pid) process = &candidate;
    }
    if (process == nullptr) continue;
    UniqueHandle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!handle) continue;  // token unreadable, image unknown
    UniqueHandle token;
    if (::OpenProcessToken(handle.get(), TOKEN_QUERY, token.put())) {
      const TokenReading reading = ReadTokenKindOf(token.get());
      if (reading.failure == nullptr) {
        process->token = reading.kind == TokenKind::Elevated ? TokenOfProcess::Elevated : TokenOfProcess::NotElevated;
      }
    }
    const OpenImage image = OpenImageOf(handle.get());
    FileIdentity identity;
    if (!ownKnown || !image.file || !IdentityOfFile(image.file.get(), identity)) continue;
    if (identity == ownIdentity) {
      process->image = ImageOfProcess::SameFile;
      continue;
    }
    process->image = ImageOfProcess::Other;
    // Only an elevated process can count as a copy by its signer.
    if (process->token != TokenOfProcess::Elevated) continue;
    if (!ownSignerRead) {
      ownSigner = SignerOf(own);
      ownSignerRead = true;
    }
    if (!ownSigner.empty() && SignerOf(image) == ownSigner) process->image = ImageOfProcess::SameSigner;
  }
  return FindOtherCopy(processes, self, ownName, spareParent);
}

}  // namespace q760
