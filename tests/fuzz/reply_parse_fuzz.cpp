// Fuzzes the AT reply parse rules: input is one reply.

#include "module/reply_parse.h"
#include "tests/fuzz/fuzz_wide.h"

namespace {

// CString::Mid as MFC has it: a negative start becomes 0 with the count kept.
// The rules only ever pass a negative start together with a text that gives
// the same final field, so both must agree.
std::wstring MfcMid(const std::wstring& text, long long first, long long count) {
  const auto length = static_cast<long long>(text.size());
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first > length) return std::wstring();
  if (count > length - first) count = length - first;
  return text.substr(static_cast<size_t>(first), static_cast<size_t>(count));
}

std::wstring MfcFirstQuotedItem(const std::wstring& reply) {
  const long long first = q760::FindFirst(reply, L'"');
  const long long last = q760::FindLast(reply, L'"');
  const std::wstring quoted = MfcMid(reply, first, last - first + 1);
  return MfcMid(quoted, 1, q760::FindFirst(quoted, L',') - 2);
}

std::wstring MfcInnerQuoted(const std::wstring& reply) {
  const long long first = q760::FindFirst(reply, L'"');
  const long long last = q760::FindLast(reply, L'"');
  return MfcMid(reply, first + 1, last - first - 1);
}

std::wstring MfcLineInside(const std::wstring& reply) {
  const long long lf = q760::FindFirst(reply, L'\n');
  const long long cr = q760::FindLast(reply, L'\r');
  return MfcMid(reply, lf + 1, cr - lf - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring reply = fuzz::DecodeWide(data, size);

  const std::wstring inner = q760::InnerQuoted(reply);
  const std::wstring item = q760::FirstQuotedItem(reply);
  const std::wstring line = q760::LineInside(reply);

  for (const std::wstring* field : {&inner, &item, &line}) {
    FUZZ_CHECK(q760::Contains(reply, *field));
    FUZZ_CHECK(field->size() <= reply.size());
  }

  const long long firstQuote = q760::FindFirst(reply, L'"');
  const long long lastQuote = q760::FindLast(reply, L'"');
  if (firstQuote < lastQuote) {
    FUZZ_CHECK(inner == reply.substr(firstQuote + 1, lastQuote - firstQuote - 1));
  } else {
    FUZZ_CHECK(inner.empty());
    FUZZ_CHECK(item.empty());
  }
  FUZZ_CHECK(item.find(L',') == std::wstring::npos);
  FUZZ_CHECK(inner.compare(0, item.size(), item) == 0);  // the item leads the quoted text
  if (!line.empty()) FUZZ_CHECK(q760::FindLast(reply, L'\r') >= 0);

  FUZZ_CHECK(inner == MfcInnerQuoted(reply));
  FUZZ_CHECK(item == MfcFirstQuotedItem(reply));
  FUZZ_CHECK(line == MfcLineInside(reply));
  return 0;
}
