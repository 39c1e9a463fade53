#include "app/texts/ui_texts.h"

#include <map>
#include <mutex>

namespace q760 {
namespace {

constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);

}  // namespace

LANGID TableLanguageFor(LANGID userInterfaceLanguage) {
  return PRIMARYLANGID(userInterfaceLanguage) == LANG_GERMAN ? kGerman : kEnglish;
}

LANGID UiLanguage() {
  static const LANGID language = TableLanguageFor(::GetUserDefaultUILanguage());
  return language;
}

std::optional<std::wstring> TableText(TextId id, LANGID language) {
  // Texts lie in blocks of 16; block n holds IDs (n - 1) * 16 to n * 16 - 1.
  HMODULE self = ::GetModuleHandleW(nullptr);
  HRSRC block = ::FindResourceExW(self, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
  if (block == nullptr) return std::nullopt;
  HGLOBAL loaded = ::LoadResource(self, block);
  const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (data == nullptr) return std::nullopt;
  const auto* words = static_cast<const std::uint16_t*>(data);
  std::optional<std::wstring> text = StringFromBlock(words, ::SizeofResource(self, block) / 2, id % 16);
  if (text && text->empty()) return std::nullopt;
  return text;
}

const wchar_t* UiText(TextId id) {
  // Loaded once per ID and kept: the pointers handed out stay valid (a map
  // never moves its elements).
  static std::mutex lock;
  static std::map<TextId, std::wstring> texts;
  const std::lock_guard<std::mutex> hold(lock);
  auto found = texts.find(id);
  if (found == texts.end()) {
    std::optional<std::wstring> text = TableText(id, UiLanguage());
    if (!text && UiLanguage() != kEnglish) text = TableText(id, kEnglish);
    found = texts.emplace(id, text.value_or(std::wstring())).first;
  }
  return found->second.c_str();
}

std::wstring UiText(TextId id, std::initializer_list<std::wstring_view> values) {
  return FillIn(UiText(id), values);
}

}  // namespace q760
