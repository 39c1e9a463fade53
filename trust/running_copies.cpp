#include "trust/running_copies.h"

#include <tlhelp32.h>

#include <cwctype>

#include "support/handles.h"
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

bool MayRunElevated(DWORD pid) {
  UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return true;
  UniqueHandle token;
  if (!::OpenProcessToken(process.get(), TOKEN_QUERY, token.put())) return true;
  const TokenReading reading = ReadTokenKindOf(token.get());
  return reading.failure != nullptr || reading.kind == TokenKind::Elevated;
}

}  // namespace q760
