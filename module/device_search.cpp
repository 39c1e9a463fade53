#include "module/device_search.h"

#include "module/device_list.h"
#include "module/presence_rule.h"

namespace q760 {

std::optional<PresentDevice> FindPresentDevice(const std::vector<std::wstring>& hardwareIds) {
  if (hardwareIds.empty()) return std::nullopt;
  PresentDeviceList devices;
  while (devices.Next()) {
    std::wstring instanceId;
    std::vector<std::wstring> ids;
    // A device whose instance ID or IDs cannot be read is judged by what
    // could be read; one with neither is passed over.
    devices.InstanceId(instanceId);
    devices.HardwareIds(ids);
    if (const auto match = MatchingHardwareId(instanceId, ids, hardwareIds)) {
      return PresentDevice{hardwareIds[*match], instanceId};
    }
  }
  return std::nullopt;
}

}  // namespace q760
