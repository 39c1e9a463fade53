#include "trust/unguessable_name.h"

#include <vector>

#include "trust/system_random.h"

namespace q760 {

std::wstring UnguessableSuffix(size_t bytes) {
  std::vector<unsigned char> random(bytes);
  if (!SystemRandomBytes(random.data(), static_cast<unsigned long>(random.size()))) return std::wstring();
  constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (unsigned char byte : random) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace q760
