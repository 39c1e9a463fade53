#include "module/presence_rule.h"

namespace q760 {
namespace {

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return text;
}

}  // namespace

bool IsMakerModuleInstance(const std::wstring& instanceId) {
  return Upper(instanceId).find(kMakerHardwareId) != std::wstring::npos;
}

std::optional<size_t> MatchingHardwareId(const std::wstring& instanceId,
                                         const std::vector<std::wstring>& deviceHardwareIds,
                                         const std::vector<std::wstring>& wanted) {
  std::vector<std::wstring> carried;
  for (const std::wstring& id : deviceHardwareIds) carried.push_back(Upper(id));
  const size_t lastSlash = instanceId.rfind(L'\\');
  if (lastSlash != std::wstring::npos && lastSlash > 0) carried.push_back(Upper(instanceId.substr(0, lastSlash)));
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i].empty()) continue;
    const std::wstring id = Upper(wanted[i]);
    for (const std::wstring& own : carried) {
      if (own == id) return i;
    }
  }
  return std::nullopt;
}

}  // namespace q760
