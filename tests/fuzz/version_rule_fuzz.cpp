// Fuzzes the firmware version rule: input is up to three versions separated
// by '|'.

#include "firmware/version_rule.h"
#include "tests/fuzz/fuzz_wide.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <tuple>

namespace {

bool AllAscii(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) {
    const auto code = static_cast<uint32_t>(c);
    return code != 0 && code < 0x80;
  });
}

// The host's own wcstol is the reference for ASCII text; its long may be
// wider than 32 bits, so clamp the way a 32-bit long saturates.
void CheckHexAgainstCrt(const std::wstring& text) {
  if (!AllAscii(text)) return;
  long long value = std::wcstol(text.c_str(), nullptr, 16);
  value = std::min<long long>(std::max<long long>(value, INT32_MIN), INT32_MAX);
  FUZZ_CHECK(q760::ReadHex32(text) == value);
}

bool Newer(const std::wstring& device, const std::wstring& carried) {
  std::vector<std::string> log;
  const bool newer =
      q760::IsFwNewer(device, carried, [&log](const std::string& line) { log.push_back(line); });

  FUZZ_CHECK(log.size() >= 2 && log.size() <= 3);
  FUZZ_CHECK(log.front() == "Check if fls is newer than device fw.");
  for (const std::string& line : log) {
    for (const char c : line) FUZZ_CHECK(c != '\0' && static_cast<unsigned char>(c) < 0x80);
  }
  const bool mismatch = log[1].rfind("This fw is not match with the module.", 0) == 0;
  if (mismatch) {
    FUZZ_CHECK(!newer && log.size() == 2);
  } else {
    FUZZ_CHECK(log.back() == (newer ? "IsFWNewerThanInDevice return true!"
                                    : "IsFWNewerThanInDevice return false!"));
    FUZZ_CHECK(log.size() == (newer ? 3u : 2u));
  }

  const q760::FwVersion a = q760::ParseFwVersion(device);
  const q760::FwVersion b = q760::ParseFwVersion(carried);
  const bool expected = q760::SameFirmwareLine(a, b) &&
                        std::tie(b.third, b.fourthFront, b.fourthEnd) >
                            std::tie(a.third, a.fourthFront, a.fourthEnd);
  FUZZ_CHECK(newer == expected);
  FUZZ_CHECK(q760::IsFwNewer(device, carried, nullptr) == newer);
  return newer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::wstring> parts = fuzz::DecodeParts(data, size);
  if (parts.size() > 3) parts.resize(3);
  while (parts.size() < 3) parts.push_back(parts.front());

  for (const std::wstring& part : parts) {
    CheckHexAgainstCrt(part);
    FUZZ_CHECK(!Newer(part, part));
    std::vector<std::string> log;
    const bool valid =
        q760::IsModuleValid(part, [&log](const std::string& line) { log.push_back(line); });
    FUZZ_CHECK(valid == q760::IsModuleValid(part));
    FUZZ_CHECK(log.size() == 1);
  }

  const std::wstring& a = parts[0];
  const std::wstring& b = parts[1];
  const std::wstring& c = parts[2];
  const bool ab = Newer(a, b);
  const bool ba = Newer(b, a);
  FUZZ_CHECK(!(ab && ba));
  // "Newer" is a strict order: a < b and b < c give a < c.
  if (ab && Newer(b, c)) FUZZ_CHECK(Newer(a, c));
  return 0;
}
