#include "testkit/shell_standin/shell_standin_control.h"

#include <windows.h>

#include <sstream>

#include "testkit/test_paths.h"

namespace q760::testkit {
namespace {

bool SetClassString(REGSAM view, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LSTATUS status = ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

}  // namespace

bool ShellStandin::Register() {
  struct View {
    REGSAM access;
    const char* dll;
  };
  const View views[] = {{KEY_WOW64_64KEY, Q760_SHELL_STANDIN_DLL}, {KEY_WOW64_32KEY, Q760_SHELL_STANDIN_DLL_X86}};
  bool ok = true;
  for (const View& view : views) {
    for (const wchar_t* clsid : {shellstandin::kAccPropServicesClsid, shellstandin::kTaskbarListClsid}) {
      const std::wstring key = std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InprocServer32";
      ok = SetClassString(view.access, key, nullptr, FromUnixPath(view.dll)) && ok;
      ok = SetClassString(view.access, key, L"ThreadingModel", L"Both") && ok;
    }
  }
  ClearJournal();
  return ok;
}

void ShellStandin::ClearJournal() { ::DeleteFileW(shellstandin::kJournalPath); }

std::vector<ShellStandin::Call> ShellStandin::Journal() {
  std::vector<Call> calls;
  std::istringstream lines(ReadFileBytes(shellstandin::kJournalPath));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Call call;
    fields >> call.call >> call.window >> call.thread;
    std::getline(fields, call.arguments);
    if (!call.arguments.empty() && call.arguments[0] == ' ') call.arguments.erase(0, 1);
    calls.push_back(call);
  }
  return calls;
}

std::vector<std::string> ShellStandin::Lines(const std::string& prefix) {
  std::vector<std::string> out;
  for (const Call& call : Journal()) {
    std::string line = call.call + " " + call.window + " " + call.thread;
    if (!call.arguments.empty()) line += " " + call.arguments;
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

}  // namespace q760::testkit
