#include "trust/system_random.h"

#include <atomic>
#include <initializer_list>

namespace q760 {

RandomFill LookUpSystemRandom() {
  for (const wchar_t* library : {L"cryptbase.dll", L"advapi32.dll"}) {
    HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) continue;
    // The library stays loaded for the process: the entry is used again.
    if (auto fill = reinterpret_cast<RandomFill>(reinterpret_cast<void*>(::GetProcAddress(module, "SystemFunction036")))) {
      return fill;
    }
    ::FreeLibrary(module);
  }
  return nullptr;
}

bool SystemRandomBytes(void* buffer, unsigned long length) {
  static std::atomic<RandomFill> cached{nullptr};
  RandomFill fill = cached.load();
  if (fill == nullptr) {
    fill = LookUpSystemRandom();
    if (fill == nullptr) return false;
    cached.store(fill);
  }
  return fill(buffer, length) != FALSE;
}

}  // namespace q760
