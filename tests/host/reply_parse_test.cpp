#include "module/reply_parse.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace q760 {
namespace {

std::string Printable(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) {
    if (c == L'\r') out += "\\r";
    else if (c == L'\n') out += "\\n";
    else out.push_back(static_cast<uint32_t>(c) < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

TEST(ReplyParse, CutsFieldsOutOfReplies) {
  const struct {
    const wchar_t* reply;
    const wchar_t* innerQuoted;
    const wchar_t* firstQuotedItem;
    const wchar_t* lineInside;
  } cases[] = {
      {L"", L"", L"", L""},
      // Model reply without and with echo.
      {L"\r\n\"Q760\",\"LTE\"\r\n\r\nOK\r\n", L"Q760\",\"LTE", L"Q760",
       L"\"Q760\",\"LTE\"\r\n\r\nOK"},
      {L"AT+GMM\r\r\n\"Q760\",\"LTE\"\r\n\r\nOK\r\n", L"Q760\",\"LTE", L"Q760",
       L"\"Q760\",\"LTE\"\r\n\r\nOK"},
      {L"\"Q760\",\"T290\"", L"Q760\",\"T290", L"Q760", L""},
      // Version and IMEI replies: one quoted item, so no first item.
      {L"ATi8?\r\r\n+GTPKGVER: \"AB12.01.0103.05\"\r\n\r\nOK\r\n", L"AB12.01.0103.05", L"",
       L"+GTPKGVER: \"AB12.01.0103.05\"\r\n\r\nOK"},
      {L"+CGSN: \"351234567890123\"\r\n", L"351234567890123", L"", L""},
      // Comma before the first quote is outside the quoted span.
      {L"+CGSN: 1,\"351234567890123\"", L"351234567890123", L"", L""},
      // Comma after the last quote is outside the span as well.
      {L"\"Q760\",5", L"Q760", L"", L""},
      // Commas inside the first item: the result stops one before the comma.
      {L"\"A,B\"", L"A,B", L"", L""},
      {L"\"AB,C\"", L"AB,C", L"A", L""},
      {L"\",X\"", L",X", L"", L""},
      {L"\"\",\"\"", L"\",\"", L"", L""},
      {L"\"\"", L"", L"", L""},
      // Missing quotes.
      {L"\r\nQ760\r\n\r\nOK\r\n", L"", L"", L"Q760\r\n\r\nOK"},
      {L"\"Q760\r\n", L"", L"", L""},
      {L"Q760\"", L"", L"", L""},
      // CR/LF variants.
      {L"\r\nQ760\r\n", L"", L"", L"Q760"},
      {L"Q760\r\n", L"", L"", L""},              // last CR before the first LF
      {L"Q760\r", L"", L"", L"Q760"},            // no LF: from the start
      {L"\nQ760\n", L"", L"", L""},              // no CR
      {L"\n\rQ760\n\r", L"", L"", L"\rQ760\n"},
      {L"\nQ760\r", L"", L"", L"Q760"},
      {L"\n\r", L"", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.reply));
    EXPECT_EQ(Printable(InnerQuoted(c.reply)), Printable(c.innerQuoted));
    EXPECT_EQ(Printable(FirstQuotedItem(c.reply)), Printable(c.firstQuotedItem));
    EXPECT_EQ(Printable(LineInside(c.reply)), Printable(c.lineInside));
  }
}

TEST(ReplyParse, NegativeStartOrCountGivesEmptyText) {
  const std::wstring text = L"abcdef";
  const struct {
    long long start, count;
    const wchar_t* expected;
  } cases[] = {
      {0, 6, L"abcdef"}, {2, 2, L"cd"},   {4, 100, L"ef"}, {6, 1, L""},  {7, 1, L""},
      {-1, 3, L""},      {2, -1, L""},    {-1, -1, L""},   {0, 0, L""},
      {LLONG_MAX, LLONG_MAX, L""},        {1, LLONG_MAX, L"bcdef"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SubstringOrEmpty(text, c.start, c.count), c.expected)
        << c.start << "," << c.count;
  }
}

}  // namespace
}  // namespace q760
