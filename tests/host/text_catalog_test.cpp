#include "app/texts/text_catalog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/window/resource_ids.h"

namespace q760 {
namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream file(std::string(Q760_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// "IDS_NAME" -> number, as the header defines them.
std::map<std::string, TextId> DefinedIds() {
  std::map<std::string, TextId> ids;
  const std::string header = ReadSource("app/texts/text_ids.h");
  const std::regex define(R"(#define (IDS_[A-Z0-9_]+) (\d+))");
  for (auto it = std::sregex_iterator(header.begin(), header.end(), define); it != std::sregex_iterator(); ++it) {
    ids[(*it)[1]] = static_cast<TextId>(std::stoul((*it)[2]));
  }
  return ids;
}

// "IDS_NAME" -> the text as written in one language's table (UTF-8, escapes
// as written).
std::map<std::string, std::string> TableEntries(const std::string& file) {
  std::map<std::string, std::string> entries;
  const std::string table = ReadSource(file);
  const std::regex entry(R"re(\n\s+(IDS_[A-Z0-9_]+) "((?:[^"]|"")*)")re");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), entry); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(entries.emplace((*it)[1], (*it)[2]).second) << file << " names " << (*it)[1] << " twice";
  }
  return entries;
}

std::multiset<std::string> Placeholders(const std::string& text) {
  std::multiset<std::string> found;
  const std::regex placeholder("%[1-9]");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

const char* const kLanguages[] = {"resources/texts_en.rc", "resources/texts_de.rc"};

// The header, the catalog and each language's table name the same texts:
// a text added in one place and forgotten in another (no control lists it,
// so no layout test measures it; a language lacks it, or drops a value) is
// caught here.
TEST(TextCatalog, HeaderCatalogAndEveryLanguageAgree) {
  const auto defined = DefinedIds();
  ASSERT_GT(defined.size(), 50u);
  std::set<TextId> numbers;
  for (const auto& [name, id] : defined) EXPECT_TRUE(numbers.insert(id).second) << name << " reuses " << id;
  const std::vector<TextId> catalog = AllTexts();
  EXPECT_EQ(std::set<TextId>(catalog.begin(), catalog.end()), numbers);

  const auto english = TableEntries(kLanguages[0]);
  for (const char* file : kLanguages) {
    SCOPED_TRACE(file);
    const auto entries = TableEntries(file);
    for (const auto& [name, id] : defined) {
      const auto found = entries.find(name);
      if (found == entries.end()) {
        ADD_FAILURE() << name << " missing";
        continue;
      }
      EXPECT_FALSE(found->second.empty()) << name;
      EXPECT_EQ(Placeholders(found->second), Placeholders(english.at(name))) << name;
    }
    for (const auto& [name, text] : entries) EXPECT_EQ(defined.count(name), 1u) << name << " is not defined";
  }
}

TEST(TextCatalog, EveryControlWithTextsAndTheStatusLineCheck) {
  std::set<int> controls;
  for (const ControlTexts& entry : WindowControlTexts()) {
    EXPECT_TRUE(controls.insert(entry.control).second) << entry.control;
    EXPECT_FALSE(entry.texts.empty()) << entry.control;
    EXPECT_EQ(TextsOfControl(entry.control), entry.texts);
  }
  // Every control that shows words has its list; pictures and the bar none.
  for (int id : {IDC_SLOGAN, IDC_STATUS_LINE, IDC_OUTPUT_BOX, IDC_PROGRESS_LABEL, IDC_MODULE_ID, IDC_FW_VERSION,
                 IDC_FLS_MODULE_ID, IDC_FLS_VERSION, IDC_NEXT, IDC_CANCEL_BUTTON, IDC_NOTICE_BOX, IDC_IMEI}) {
    EXPECT_EQ(controls.count(id), 1u) << id;
  }
  EXPECT_TRUE(TextsOfControl(IDC_PROGRESS).empty());
  EXPECT_TRUE(TextsOfControl(IDC_FOOTER_STRIP).empty());

  // A posted status is shown only for a fixed status text: not for a
  // pattern, another control's text, or any other number.
  for (TextId id : TextsOfControl(IDC_STATUS_LINE)) {
    const bool pattern = id == IDS_STATUS_DOWNLOADING_PERCENT || id == IDS_STATUS_TOOL_START_FAILED;
    EXPECT_EQ(IsStatusLineText(id), !pattern) << id;
  }
  for (std::intptr_t other : {std::intptr_t{IDS_NOTICE_WARNING}, std::intptr_t{IDS_NEXT_BUTTON}, std::intptr_t{0},
                              std::intptr_t{-1}, std::intptr_t{IDS_STATUS_INITIALIZING} + 0x10000,
                              static_cast<std::intptr_t>(0xdead0000u)}) {
    EXPECT_FALSE(IsStatusLineText(other)) << other;
  }
}

TEST(TextCatalog, FillIn) {
  struct Case {
    const wchar_t* pattern;
    std::initializer_list<std::wstring_view> values;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"Downloading...%1%", {L"42"}, L"Downloading...42%"},
      {L"ModuleID:   %1", {L""}, L"ModuleID:   "},
      {L"von %1 auf %2, begonnen %3.", {L"a", L"b", L"c"}, L"von a auf b, begonnen c."},
      {L"%2 before %1", {L"one", L"two"}, L"two before one"},
      // A value is not looked into; a placeholder without a value stays.
      {L"%1|%2", {L"%2", L"x"}, L"%2|x"},
      {L"%1 %3", {L"a"}, L"a %3"},
      {L"100 % and %0 and %", {L"a"}, L"100 % and %0 and %"},
  };
  for (const Case& c : cases) EXPECT_EQ(FillIn(c.pattern, c.values), c.expected) << c.pattern;
}

TEST(TextCatalog, StringFromBlock) {
  // Texts 0 and 2 of a block, the others absent; then the same block cut
  // short inside text 2 and inside its count.
  std::vector<std::uint16_t> block = {2, 'H', 'i', 0, 3, 0xFC, 'b', 'e'};
  block.resize(block.size() + 13, 0);
  EXPECT_EQ(StringFromBlock(block.data(), block.size(), 0), std::wstring(L"Hi"));
  EXPECT_EQ(StringFromBlock(block.data(), block.size(), 1), std::wstring());
  EXPECT_EQ(StringFromBlock(block.data(), block.size(), 2), std::wstring(L"\u00FCbe"));
  EXPECT_EQ(StringFromBlock(block.data(), block.size(), 15), std::wstring());
  EXPECT_EQ(StringFromBlock(block.data(), block.size(), 16), std::nullopt);
  EXPECT_EQ(StringFromBlock(block.data(), 6, 2), std::nullopt);
  EXPECT_EQ(StringFromBlock(block.data(), 8, 3), std::nullopt);
  EXPECT_EQ(StringFromBlock(block.data(), 0, 0), std::nullopt);
}

}  // namespace
}  // namespace q760
