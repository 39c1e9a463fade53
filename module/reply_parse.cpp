#include "module/reply_parse.h"

namespace q760 {

long long FindFirst(const std::wstring& text, wchar_t c) {
  const size_t at = text.find(c);
  return at == std::wstring::npos ? -1 : static_cast<long long>(at);
}

long long FindLast(const std::wstring& text, wchar_t c) {
  const size_t at = text.rfind(c);
  return at == std::wstring::npos ? -1 : static_cast<long long>(at);
}

std::wstring SubstringOrEmpty(const std::wstring& text, long long start, long long count) {
  const auto length = static_cast<long long>(text.size());
  if (start < 0 || count < 0 || start >= length) return std::wstring();
  if (count > length - start) count = length - start;
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

std::wstring InnerQuoted(const std::wstring& reply) {
  const long long first = FindFirst(reply, L'"');
  const long long last = FindLast(reply, L'"');
  return SubstringOrEmpty(reply, first + 1, last - first - 1);
}

std::wstring FirstQuotedItem(const std::wstring& reply) {
  const long long first = FindFirst(reply, L'"');
  const long long last = FindLast(reply, L'"');
  const std::wstring quoted = SubstringOrEmpty(reply, first, last - first + 1);
  return SubstringOrEmpty(quoted, 1, FindFirst(quoted, L',') - 2);
}

std::wstring LineInside(const std::wstring& reply) {
  const long long lf = FindFirst(reply, L'\n');
  const long long cr = FindLast(reply, L'\r');
  return SubstringOrEmpty(reply, lf + 1, cr - lf - 1);
}

}  // namespace q760
