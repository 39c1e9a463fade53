#include "trust/unguessable_name.h"

#include <windows.h>
#include <ntsecapi.h>

namespace q760 {

std::wstring UnguessableSuffix() {
  // RtlGenRandom (advapi32's SystemFunction036): the generator CryptGenRandom
  // uses, from a library the program imports already.
  unsigned char bytes[16];
  if (!::RtlGenRandom(bytes, sizeof bytes)) return std::wstring();
  constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace q760
