#include "module/discovery_rules.h"

#include "module/reply_parse.h"

namespace q760 {

namespace {
constexpr size_t kMaxDevicePath = 15;
}

std::wstring UpperAscii(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

bool IsCustomerModuleInstance(const std::wstring& instanceId) {
  const std::wstring id = UpperAscii(instanceId);
  return Contains(id, L"VID_6B1D&PID_4A72") || Contains(id, L"VID_6B1D&PID_4B72");
}

bool IsAtPortFriendlyName(const std::wstring& friendlyName) { return Contains(friendlyName, L"PC UI"); }

std::wstring PortNameFromFriendlyName(const std::wstring& friendlyName) {
  const long long open = FindFirst(friendlyName, L'(');
  const long long close = FindLast(friendlyName, L')');
  if (open < 0 || close < 0) return std::wstring();
  return SubstringOrEmpty(friendlyName, open + 1, close - open - 1);
}

std::wstring ComDevicePath(const std::wstring& portName) {
  const std::wstring path = portName.size() <= 4 ? portName : L"\\\\.\\" + portName;
  return path.size() > kMaxDevicePath ? std::wstring() : path;
}

}  // namespace q760
