#pragma once

#include <windows.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "support/handles.h"

namespace q760 {

struct DeviceInfoListTraits {  // SetupDiGetClassDevs: INVALID_HANDLE_VALUE is empty
  using Type = HDEVINFO;
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Type list) { ::SetupDiDestroyDeviceInfoList(list); }
};
using UniqueDeviceInfoList = UniqueResource<DeviceInfoListTraits>;

// The devices Windows lists as present, of every class, walked by index from
// 0 until the enumeration reports no more. The list is released when the
// object goes away, on every path.
//
//   PresentDeviceList devices;
//   if (!devices.Opened()) ... devices.OpenError() ...
//   while (devices.Next()) {
//     std::wstring id;
//     if (!devices.InstanceId(id)) ... devices.LastError() ...
//   }
class PresentDeviceList {
 public:
  PresentDeviceList();

  bool Opened() const { return static_cast<bool>(list_); }
  // The error of a failed SetupDiGetClassDevs.
  DWORD OpenError() const { return openError_; }

  // Moves to the next device; false after the last one (or when not opened).
  bool Next();

  // The current device's instance ID (at most 519 characters, as Windows
  // stores it, e.g. "USB\VID_7E3A&PID_0002\5&1A2B3C&0&2"). On failure `id`
  // is emptied, the error is kept in LastError() and the result is false.
  bool InstanceId(std::wstring& id);

  // The current device's friendly name, read into a 300-byte buffer as the
  // callers expect (at most 149 characters). False when the device has none
  // or it does not fit; `name` is emptied then.
  bool FriendlyName(std::wstring& name);

  // The current device's hardware IDs (its REG_MULTI_SZ list, most specific
  // first). False when it has none or they cannot be read; `ids` is emptied then.
  bool HardwareIds(std::vector<std::wstring>& ids);

  // The error code of the last failed call (0 when none failed).
  DWORD LastError() const { return lastError_; }

 private:
  UniqueDeviceInfoList list_;
  SP_DEVINFO_DATA current_{};
  DWORD index_ = 0;
  bool started_ = false;
  bool atDevice_ = false;
  DWORD openError_ = 0;
  DWORD lastError_ = 0;
};

}  // namespace q760
