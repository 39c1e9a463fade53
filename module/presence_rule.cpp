#include "module/presence_rule.h"

namespace q760 {

bool IsMakerModuleInstance(const std::wstring& instanceId) {
  std::wstring upper = instanceId;
  for (wchar_t& c : upper)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return upper.find(kMakerHardwareId) != std::wstring::npos;
}

}  // namespace q760
