// Is the module there at all? Looked up once at start-up under the maker's
// own USB ID, among the present devices of every class.
#include "module/device_list.h"
#include "module/module_link.h"
#include "module/presence_rule.h"
#include "support/app_log.h"

namespace q760 {

DWORD ModuleLink::GetDeviceHardID(std::wstring& deviceHardId) {
  AppLog& log = AppLog::Instance();
  log.Write(4, "GetDeviceHardID Enter");
  deviceHardId.clear();
  ComPortFound = false;

  PresentDeviceList devices;
  if (!devices.Opened()) {
    log.Write(1, "SetupDiGetClassDevs Failed! GetLastError=%d", static_cast<int>(devices.OpenError()));
    return devices.OpenError();
  }
  while (devices.Next()) {
    std::wstring id;
    if (!devices.InstanceId(id)) {
      log.Write(1, "SetupDiGetDeviceInstanceId Failed! GetLastError=%d", static_cast<int>(devices.LastError()));
      continue;
    }
    if (IsMakerModuleInstance(id)) {
      deviceHardId = kMakerHardwareId;
      break;
    }
  }
  log.Write(4, "GetDeviceHardID Done");
  return devices.LastError();
}

}  // namespace q760
