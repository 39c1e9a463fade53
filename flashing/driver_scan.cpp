#include "flashing/driver_scan.h"

#include <setupapi.h>

#include <vector>

#include "flashing/driver_rules.h"
#include "support/handles.h"

namespace q760 {
namespace {

struct InfHandleTraits {
  using Type = HINF;
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Type inf) { ::SetupCloseInfFile(inf); }
};
using UniqueInf = UniqueResource<InfHandleTraits>;

// What SetupGetLineTextW gives for a line: its values after the key, joined
// by commas. Empty when the line is missing or longer than the buffer.
constexpr DWORD kLineTextChars = 512;

std::wstring FirstLineText(HINF inf, const wchar_t* section) {
  INFCONTEXT line{};
  if (!::SetupFindFirstLineW(inf, section, nullptr, &line)) return L"";
  wchar_t text[kLineTextChars] = {};
  DWORD size = 0;
  if (!::SetupGetLineTextW(&line, nullptr, nullptr, nullptr, text, kLineTextChars, &size)) return L"";
  return text;
}

std::wstring KeyText(HINF inf, const wchar_t* section, const wchar_t* key) {
  wchar_t text[kLineTextChars] = {};
  DWORD size = 0;
  if (!::SetupGetLineTextW(nullptr, inf, section, key, text, kLineTextChars, &size)) return L"";
  return text;
}

std::vector<std::wstring> OemInfNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  UniqueFindHandle find(::FindFirstFileW((folder + L"oem*.inf").c_str(), &found));
  if (!find) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
  } while (::FindNextFileW(find.get(), &found));
  return names;
}

}  // namespace

std::wstring InstalledInfFolderOfThisSystem() {
  wchar_t windows[MAX_PATH] = {};
  const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
  return InstalledInfFolder(length > 0 && length < MAX_PATH ? windows : L"");
}

std::optional<InstalledFlashDriver> FindInstalledFlashDriver(const std::wstring& folder) {
  for (const auto& name : OemInfScanOrder(OemInfNames(folder))) {
    const std::wstring path = folder + name;
    // Windows opens only INFs of the class asked for; the class is checked
    // again so that the rule holds where the system does not filter.
    UniqueInf inf(::SetupOpenInfFileW(path.c_str(), L"usb", INF_STYLE_WIN4, nullptr));
    if (!inf) continue;
    if (!IsUsbClassInf(KeyText(inf.get(), L"Version", L"Class"), KeyText(inf.get(), L"Version", L"ClassGuid"))) continue;
    const std::wstring manufacturer = FirstLineText(inf.get(), L"Manufacturer");
    if (!IsFlashDriverManufacturer(manufacturer)) continue;
    return InstalledFlashDriver{manufacturer, KeyText(inf.get(), L"Version", L"DriverVer"), path};
  }
  return std::nullopt;
}

}  // namespace q760
