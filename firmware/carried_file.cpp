#include "firmware/carried_file.h"

namespace q760 {

bool ReadCarriedFile(const PayloadFile& file, std::string& bytes, HMODULE module) {
  bytes.clear();
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(file.resourceId), file.resourceType);
  if (found == nullptr) return false;
  HGLOBAL loaded = ::LoadResource(module, found);
  const DWORD size = ::SizeofResource(module, found);
  const void* data = loaded == nullptr ? nullptr : ::LockResource(loaded);
  if (data == nullptr || size == 0) return false;
  bytes.assign(static_cast<const char*>(data), size);
  return true;
}

}  // namespace q760
