#include "firmware/carried_file.h"

#include "trust/held_file.h"

namespace q760 {

bool ReadCarriedFile(const PayloadFile& file, std::string& bytes, HMODULE module) {
  bytes.clear();
  const void* data = nullptr;
  size_t size = 0;
  if (!OwnResourceBytes(file.resourceType, file.resourceId, data, size, module)) return false;
  bytes.assign(static_cast<const char*>(data), size);
  return true;
}

}  // namespace q760
