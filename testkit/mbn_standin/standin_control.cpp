#include "testkit/mbn_standin/standin_control.h"

#include <windows.h>

#include <sstream>

#include "testkit/test_paths.h"

namespace q760::testkit {
namespace {

const wchar_t* const kClassKeys[] = {
    L"Software\\Classes\\CLSID\\{BDFEE05B-4418-11DD-90ED-001C257CCFF1}\\InprocServer32",
    L"Software\\Classes\\CLSID\\{2269DAA3-2A9F-4165-A501-CE00A6F7A75B}\\InprocServer32",
};

void SetString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
  ::RegSetKeyValueW(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::wstring SubKey(const wchar_t* sub) { return std::wstring(mbnstandin::kScenarioKey) + L"\\" + sub; }

// The registry view of 64-bit clients (this process) and of 32-bit ones
// (the shipped program on 64-bit Windows), each with the server built for it.
struct View {
  REGSAM access;
  const char* dll;
};
const View kViews[] = {{KEY_WOW64_64KEY, Q760_MBN_STANDIN_DLL}, {KEY_WOW64_32KEY, Q760_MBN_STANDIN_DLL_X86}};

bool SetClassString(REGSAM view, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const LSTATUS status = ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

}  // namespace

bool MbnStandin::Register() {
  bool ok = true;
  for (const View& view : kViews) {
    const std::wstring dll = FromUnixPath(view.dll);
    for (const wchar_t* key : kClassKeys) {
      ok = SetClassString(view.access, key, nullptr, dll) && ok;
      ok = SetClassString(view.access, key, L"ThreadingModel", L"Both") && ok;
    }
  }
  return ok;
}

void MbnStandin::Unregister() {
  for (const View& view : kViews) {
    for (const wchar_t* key : kClassKeys) {
      std::wstring clsidKey(key);
      clsidKey.erase(clsidKey.rfind(L'\\'));
      HKEY handle = nullptr;
      if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, clsidKey.c_str(), 0, KEY_ALL_ACCESS | view.access, &handle) ==
          ERROR_SUCCESS) {
        ::RegDeleteTreeW(handle, nullptr);
        ::RegCloseKey(handle);
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, clsidKey.c_str(), view.access, 0);
      }
    }
  }
}

void MbnStandin::Reset() {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, mbnstandin::kScenarioKey);
  HKEY key = nullptr;
  ::RegCreateKeyExW(HKEY_CURRENT_USER, mbnstandin::kScenarioKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (key != nullptr) ::RegCloseKey(key);
  ::DeleteFileW(mbnstandin::kJournalPath);
}

void MbnStandin::SetValue(const wchar_t* name, unsigned long value) {
  DWORD data = value;
  ::RegSetKeyValueW(HKEY_CURRENT_USER, mbnstandin::kScenarioKey, name, REG_DWORD, &data, sizeof data);
}

void MbnStandin::SetPort(const std::wstring& comPort) {
  SetString(HKEY_CURRENT_USER, mbnstandin::kScenarioKey, L"Port", comPort);
}

void MbnStandin::SetReply(const std::string& command, const std::string& text) {
  std::string payload;
  const unsigned long n = static_cast<unsigned long>(text.size());
  for (int i = 0; i < 4; ++i) payload.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  SetRawReply(command, payload + text);
}

void MbnStandin::SetRawReply(const std::string& command, const std::string& payload) {
  ::RegSetKeyValueW(HKEY_CURRENT_USER, SubKey(L"Replies").c_str(), mbnstandin::Escape(command).c_str(), REG_BINARY,
                    payload.data(), static_cast<DWORD>(payload.size()));
}

void MbnStandin::SetBehaviour(const std::string& command, mbnstandin::CommandBehaviour behaviour) {
  DWORD data = behaviour;
  ::RegSetKeyValueW(HKEY_CURRENT_USER, SubKey(L"Behaviour").c_str(), mbnstandin::Escape(command).c_str(), REG_DWORD,
                    &data, sizeof data);
}

std::vector<MbnStandin::Event> MbnStandin::Journal() {
  std::vector<Event> events;
  std::istringstream lines(ReadFileBytes(mbnstandin::kJournalPath));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Event event{};
    fields >> event.tick >> event.what >> event.interfaceIndex;
    std::string rest;
    std::getline(fields, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    event.bytes = Unescape(rest);
    events.push_back(event);
  }
  return events;
}

std::vector<std::string> MbnStandin::Commands() {
  std::vector<std::string> commands;
  for (const Event& event : Journal()) {
    if (event.what.rfind("set_command", 0) == 0) commands.push_back(event.bytes);
  }
  return commands;
}

unsigned long MbnStandin::OpenSessions() {
  DWORD value = 0;
  DWORD size = sizeof value;
  ::RegGetValueW(HKEY_CURRENT_USER, mbnstandin::kScenarioKey, L"OpenSessions", RRF_RT_REG_DWORD, nullptr, &value,
                 &size);
  return value;
}

}  // namespace q760::testkit
