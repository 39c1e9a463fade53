// Fuzzes the reading of a driver package's INF: input is the INF's bytes as
// the program carries them.

#include <string>
#include <string_view>
#include <vector>

#include "flashing/inf_models.h"
#include "tests/fuzz/fuzz_wide.h"

namespace {

wchar_t Fold(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool SameFolded(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool Blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\f' || c == L'\v'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::wstring text = q760::InfText(bytes);
  FUZZ_CHECK(text.size() <= size);

  // The same text carried as UTF-16 reads the same.
  std::string utf16 = "\xFF\xFE";
  for (wchar_t c : text) {
    FUZZ_CHECK(static_cast<unsigned long>(c) <= 0xFFFF);
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  FUZZ_CHECK(q760::InfText(utf16) == text);

  for (const wchar_t* architecture : {L"x86", L"amd64", L"arm64"}) {
    const std::vector<std::wstring> ids = q760::InfHardwareIds(text, architecture);
    std::wstring upper = architecture;
    for (wchar_t& c : upper) c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    FUZZ_CHECK(q760::InfHardwareIds(text, upper) == ids);
    for (size_t i = 0; i < ids.size(); ++i) {
      FUZZ_CHECK(!ids[i].empty());
      FUZZ_CHECK(!Blank(ids[i].front()) && !Blank(ids[i].back()));
      for (size_t j = 0; j < i; ++j) FUZZ_CHECK(!SameFolded(ids[i], ids[j]));
    }
  }
  return 0;
}
