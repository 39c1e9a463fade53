#pragma once

// Cuts the fields the updater needs out of AT replies. The module's replies
// vary (echo or not, quotes or not, CR/LF or not), so every rule yields a
// short or empty text for a reply without the expected marks and never fails.

#include <string>

namespace q760 {

// Position of the first / last occurrence of `c`, or -1 when there is none.
long long FindFirst(const std::wstring& text, wchar_t c);
long long FindLast(const std::wstring& text, wchar_t c);

// `count` characters of `text` from `start`. A negative start or count gives
// an empty text; a count reaching past the end is cut to what is left.
std::wstring SubstringOrEmpty(const std::wstring& text, long long start, long long count);

// True when `part` occurs in `text` (case-sensitive).
bool Contains(const std::wstring& text, const std::wstring& part);

// The text strictly between the first and the last double quote.
std::wstring InnerQuoted(const std::wstring& reply);

// From the span between the first and the last double quote (both included),
// the characters after the opening quote, leaving out the one just before the
// span's first comma (where the closing quote of the first item stands): for
// `+GMM: "Q760","x"` that is Q760. Empty when the span holds no comma.
std::wstring FirstQuotedItem(const std::wstring& reply);

// The text strictly between the first LF and the last CR.
std::wstring LineInside(const std::wstring& reply);

}  // namespace q760
