#include "flashing/driver_package.h"

#include "firmware/carried_file.h"
#include "firmware/payload_layout.h"
#include "flashing/inf_models.h"

namespace q760 {

std::vector<std::wstring> CarriedFlashModeIds(bool windows64, HMODULE program) {
  std::string bytes;
  if (!ReadCarriedFile(CarriedDriverInf(windows64), bytes, program)) return {};
  SYSTEM_INFO system{};
  ::GetNativeSystemInfo(&system);
  return InfHardwareIds(InfText(bytes), InfArchitecture(system.wProcessorArchitecture));
}

}  // namespace q760
