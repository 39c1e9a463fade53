#include "firmware/version_rule.h"

namespace q760 {
namespace {

// wcstol skips what iswspace calls white space; for the characters a version
// string can hold that is the ASCII set below.
bool IsCrtSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

wchar_t AsciiLower(wchar_t c) {
  return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool EqualIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

void Emit(const RuleLogSink& log, const std::string& line) {
  if (log) log(line);
}

const char* BoolText(bool value) { return value ? "true" : "false"; }

}  // namespace

int32_t ReadHex32(const std::wstring& text) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && IsCrtSpace(text[i])) ++i;

  bool negative = false;
  if (i < n && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  // "0x" counts as a prefix only when a digit follows; otherwise wcstol reads
  // the "0" alone and stops at the "x".
  if (i + 2 < n && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
      HexDigitValue(text[i + 2]) >= 0) {
    i += 2;
  }

  // Any magnitude above 2^32 clamps the same way, so stop growing there; the
  // remaining digits are still consumed (they change nothing).
  constexpr uint64_t kSaturated = uint64_t{1} << 32;
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const int digit = HexDigitValue(text[i]);
    if (digit < 0) break;
    if (magnitude < kSaturated) magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
  }

  if (negative) {
    if (magnitude >= uint64_t{0x80000000}) return INT32_MIN;
    return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  }
  if (magnitude > uint64_t{INT32_MAX}) return INT32_MAX;
  return static_cast<int32_t>(magnitude);
}

FwVersion ParseFwVersion(const std::wstring& version) {
  std::wstring third;
  std::wstring fourth;
  FwVersion parsed;

  const size_t last = version.rfind(L'.');
  if (last == std::wstring::npos) {
    fourth = version;
  } else {
    fourth = version.substr(last + 1);
    const size_t previous = last == 0 ? std::wstring::npos : version.rfind(L'.', last - 1);
    if (previous == std::wstring::npos) {
      third = version.substr(0, last);
    } else {
      third = version.substr(previous + 1, last - previous - 1);
      parsed.front = version.substr(0, previous);
    }
  }

  // Builds for NAND parts carry a "_NAND" tail that says nothing about age.
  const size_t nand = fourth.find(L"_NAND");
  if (nand != std::wstring::npos) fourth.resize(nand);

  parsed.third = ReadHex32(third);
  const size_t split = fourth.find(L"_T");
  if (split == std::wstring::npos) {
    parsed.fourthFront = ReadHex32(fourth);
    parsed.fourthEnd = 0;
  } else {
    parsed.fourthFront = ReadHex32(fourth.substr(0, split));
    parsed.fourthEnd = ReadHex32(fourth.substr(split + 2));
  }
  return parsed;
}

bool SameFirmwareLine(const FwVersion& device, const FwVersion& carried) {
  return EqualIgnoringAsciiCase(device.front, carried.front);
}

bool IsModuleValid(const std::wstring& moduleId) {
  return moduleId.find(L"Q760") != std::wstring::npos;
}

bool IsModuleValid(const std::wstring& moduleId, const RuleLogSink& log) {
  const bool valid = IsModuleValid(moduleId);
  Emit(log, "Check this module(" + NarrowForLog(moduleId) + ") validity ,return " +
                BoolText(valid));
  return valid;
}

bool IsFwNewer(const std::wstring& device, const std::wstring& carried,
               const RuleLogSink& log) {
  Emit(log, "Check if fls is newer than device fw.");

  const FwVersion have = ParseFwVersion(device);
  const FwVersion offered = ParseFwVersion(carried);

  if (!SameFirmwareLine(have, offered)) {
    Emit(log,
         "This fw is not match with the module.(the front 2segment are different.DeviceCode=" +
             NarrowForLog(have.front) + ",FwCode=" + NarrowForLog(offered.front) + ")!");
    return false;
  }

  bool newer = false;
  if (offered.third > have.third) {
    newer = true;
    Emit(log, " The fw can be upgraded to device (the 3th segment valid)!");
  } else if (offered.third == have.third) {
    if (offered.fourthFront > have.fourthFront) {
      newer = true;
      Emit(log, "The fw can be upgraded to device (the 4th-front segment valid)!");
    } else if (offered.fourthFront == have.fourthFront && offered.fourthEnd > have.fourthEnd) {
      newer = true;
      Emit(log, "The fw can be upgraded to device (the 4th-end segment valid)!");
    }
  }

  Emit(log, std::string("IsFWNewerThanInDevice return ") + BoolText(newer) + "!");
  return newer;
}

std::string NarrowForLog(const std::wstring& text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (const wchar_t c : text) {
    // wchar_t is signed 32-bit on some hosts: compare as unsigned.
    const auto code = static_cast<uint32_t>(c);
    if (code == 0) break;
    narrow.push_back(code < 0x80 ? static_cast<char>(code) : '?');
  }
  return narrow;
}

}  // namespace q760
