#pragma once

// Turns fuzzer bytes into wide text. Most bytes stand for themselves (ASCII
// and Latin-1), so the fuzzer finds quotes, dots and digits easily; two escape
// bytes reach any 16-bit code unit and, where wchar_t is 32 bits wide, any
// 32-bit value, including ones that are negative as a signed wchar_t.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define FUZZ_CHECK(cond)                                                    \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #cond);                                                  \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

namespace fuzz {

inline std::wstring DecodeWide(const uint8_t* data, size_t size) {
  std::wstring text;
  size_t i = 0;
  while (i < size) {
    const uint8_t b = data[i++];
    if (b == 0xFE && i + 2 <= size) {
      text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
      i += 2;
    } else if (b == 0xFD && sizeof(wchar_t) == 4 && i + 4 <= size) {
      const uint32_t v = static_cast<uint32_t>(data[i]) | (static_cast<uint32_t>(data[i + 1]) << 8) |
                         (static_cast<uint32_t>(data[i + 2]) << 16) |
                         (static_cast<uint32_t>(data[i + 3]) << 24);
      text.push_back(static_cast<wchar_t>(v));
      i += 4;
    } else {
      text.push_back(static_cast<wchar_t>(b));
    }
  }
  return text;
}

// Splits the bytes at each '|' and decodes every part.
inline std::vector<std::wstring> DecodeParts(const uint8_t* data, size_t size) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '|') {
      parts.push_back(DecodeWide(data + start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace fuzz
