#include "module/device_list.h"

namespace q760 {
namespace {

constexpr DWORD kInstanceIdChars = 520;
constexpr DWORD kFriendlyNameBytes = 300;

}  // namespace

PresentDeviceList::PresentDeviceList()
    : list_(::SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT)) {
  if (!list_) openError_ = lastError_ = ::GetLastError();
}

bool PresentDeviceList::Next() {
  atDevice_ = false;
  if (!list_) return false;
  if (started_) ++index_;
  started_ = true;
  current_ = SP_DEVINFO_DATA{};
  current_.cbSize = sizeof current_;
  if (!::SetupDiEnumDeviceInfo(list_.get(), index_, &current_)) return false;
  atDevice_ = true;
  return true;
}

bool PresentDeviceList::InstanceId(std::wstring& id) {
  id.clear();
  if (!atDevice_) return false;
  wchar_t buffer[kInstanceIdChars] = {};
  if (!::SetupDiGetDeviceInstanceIdW(list_.get(), &current_, buffer, kInstanceIdChars, nullptr)) {
    lastError_ = ::GetLastError();
    return false;
  }
  id = buffer;
  return true;
}

bool PresentDeviceList::FriendlyName(std::wstring& name) {
  name.clear();
  if (!atDevice_) return false;
  // One spare character past the 300 bytes the call may fill stays zero, so
  // the text always ends even if the stored value lacks its terminator.
  wchar_t buffer[kFriendlyNameBytes / sizeof(wchar_t) + 1] = {};
  if (!::SetupDiGetDeviceRegistryPropertyW(list_.get(), &current_, SPDRP_FRIENDLYNAME, nullptr,
                                           reinterpret_cast<BYTE*>(buffer), kFriendlyNameBytes, nullptr)) {
    lastError_ = ::GetLastError();
    return false;
  }
  name = buffer;
  return true;
}

bool PresentDeviceList::HardwareIds(std::vector<std::wstring>& ids) {
  ids.clear();
  if (!atDevice_) return false;
  DWORD bytes = 0;
  ::SetupDiGetDeviceRegistryPropertyW(list_.get(), &current_, SPDRP_HARDWAREID, nullptr, nullptr, 0, &bytes);
  if (bytes == 0) {
    lastError_ = ::GetLastError();
    return false;
  }
  // Two spare characters stay zero, so the list ends even if the stored
  // value lacks its terminators.
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2, L'\0');
  if (!::SetupDiGetDeviceRegistryPropertyW(list_.get(), &current_, SPDRP_HARDWAREID, nullptr,
                                           reinterpret_cast<BYTE*>(buffer.data()), bytes, nullptr)) {
    lastError_ = ::GetLastError();
    return false;
  }
  for (const wchar_t* id = buffer.data(); *id != L'\0'; id += wcslen(id) + 1) ids.emplace_back(id);
  return !ids.empty();
}

}  // namespace q760
