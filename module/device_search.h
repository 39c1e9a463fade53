#pragma once

// Looks for a present device by hardware ID: the module seen under another
// USB identity than its normal one, such as the flash-mode device it is while
// in download mode.

#include <optional>
#include <string>
#include <vector>

namespace q760 {

struct PresentDevice {
  std::wstring hardwareId;  // the one of the IDs asked for, as it was asked
  std::wstring instanceId;
};

// The first present device, in the system's enumeration order, that carries
// one of `hardwareIds` (letter case ignored, whole IDs; module/presence_rule.h).
// Nothing when none does, or when the devices cannot be listed.
std::optional<PresentDevice> FindPresentDevice(const std::vector<std::wstring>& hardwareIds);

}  // namespace q760
