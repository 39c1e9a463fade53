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

}  // namespace q760
