#include "trust/unguessable_name.h"

#include "trust/system_random.h"

namespace q760 {

std::wstring UnguessableSuffix() {
  unsigned char bytes[16];
  if (!SystemRandomBytes(bytes, sizeof bytes)) return std::wstring();
  constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace q760
