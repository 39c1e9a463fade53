#include "flashing/driver_rules.h"

#include <algorithm>
#include <cwctype>

namespace q760 {
namespace {

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// Nine digits keep N well inside an unsigned long; Windows never gets near.
constexpr size_t kMaxOemDigits = 9;

}  // namespace

std::wstring InstalledInfFolder(const std::wstring& windowsDirectory) {
  if (windowsDirectory.empty()) return L"C:\\windows\\inf\\";
  std::wstring folder = windowsDirectory;
  if (folder.back() != L'\\') folder += L'\\';  // "C:\" as the Windows directory
  return folder + L"inf\\";
}

std::optional<unsigned long> OemInfNumber(std::wstring_view fileName) {
  constexpr std::wstring_view kHead = L"oem";
  constexpr std::wstring_view kTail = L".inf";
  if (fileName.size() <= kHead.size() + kTail.size()) return std::nullopt;
  if (!EqualsIgnoringCase(fileName.substr(0, kHead.size()), kHead)) return std::nullopt;
  if (!EqualsIgnoringCase(fileName.substr(fileName.size() - kTail.size()), kTail)) return std::nullopt;
  const std::wstring_view digits = fileName.substr(kHead.size(), fileName.size() - kHead.size() - kTail.size());
  if (digits.size() > kMaxOemDigits) return std::nullopt;
  unsigned long number = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return std::nullopt;
    number = number * 10 + static_cast<unsigned long>(c - L'0');
  }
  return number;
}

std::vector<std::wstring> OemInfScanOrder(const std::vector<std::wstring>& fileNames) {
  std::vector<std::pair<unsigned long, std::wstring>> numbered;
  for (const auto& name : fileNames) {
    if (const auto number = OemInfNumber(name)) numbered.emplace_back(*number, name);
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::wstring> ordered;
  ordered.reserve(numbered.size());
  for (auto& entry : numbered) ordered.push_back(std::move(entry.second));
  return ordered;
}

bool IsUsbClassInf(std::wstring_view classText, std::wstring_view classGuidText) {
  if (!classText.empty()) return EqualsIgnoringCase(classText, L"usb");
  return EqualsIgnoringCase(classGuidText, L"{36FC9E60-C465-11CF-8056-444553540000}");
}

bool IsFlashDriverManufacturer(std::wstring_view firstLineText) {
  return firstLineText.find(kFlashDriverMark) != std::wstring_view::npos;
}

std::wstring DriverInstallParameters() { return L" /F /sw /se"; }

std::wstring DriverRemovalParameters(const std::wstring& workFolder) {
  std::wstring inf = workFolder + kDriverInfName;
  if (inf.find_first_of(L" \t") != std::wstring::npos) inf = L"\"" + inf + L"\"";
  return L" /U " + inf + L" /d /sw /se";
}

InstallerExit ClassifyInstallerExit(unsigned long exitCode) {
  if (exitCode == 256) return InstallerExit::Installed;
  if (exitCode == 1223) return InstallerExit::UserAborted;
  return InstallerExit::Other;
}

bool DriverWaitOver(long long elapsedSeconds, unsigned long long steadyElapsedMs, int limitSeconds) {
  const unsigned long long steadyLimitMs = (static_cast<unsigned long long>(limitSeconds) + 2) * 1000;
  return elapsedSeconds > limitSeconds || steadyElapsedMs > steadyLimitMs;
}

}  // namespace q760
