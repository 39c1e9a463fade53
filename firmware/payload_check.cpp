#include "firmware/payload_check.h"

#include "support/app_log.h"
#include "support/held_file.h"

namespace q760 {

HeldPayload HoldPayloadFor(PayloadChild child, const std::wstring& workFolder, bool windows64) {
  HeldPayload payload;
  for (const PayloadFile& file : FilesUsedBy(child, windows64)) {
    const std::wstring path = workFolder + file.fileName;
    const void* bytes = nullptr;
    size_t size = 0;
    UniqueFileHandle held;
    if (OwnResourceBytes(file.resourceType, file.resourceId, bytes, size)) held = HoldIfIdentical(path, bytes, size);
    if (!held) {
      APPLOG("Payload file %ws is not the program's own copy; it is not run.", path.c_str());
      payload.held.clear();
      return payload;
    }
    payload.held.push_back(std::move(held));
  }
  payload.identical = true;
  return payload;
}

}  // namespace q760
