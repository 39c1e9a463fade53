#include "records/journal_rules.h"

#include <algorithm>
#include <array>
#include <vector>

namespace q760 {
namespace {

constexpr std::wstring_view kHeader = L"Q760 interrupted update 1";
constexpr std::wstring_view kEnd = L"end";
constexpr size_t kFieldMax = 64;
constexpr unsigned kAttemptMax = 999;

constexpr std::array<std::pair<RunMode, const wchar_t*>, 5> kModeNames{{
    {RunMode::Normal, L"Normal"},
    {RunMode::Test, L"Test"},
    {RunMode::Factory, L"Factory"},
    {RunMode::PKNU, L"PKNU"},
    {RunMode::Service, L"Service"},
}};

const wchar_t* ModeName(RunMode mode) {
  for (const auto& [value, name] : kModeNames) {
    if (value == mode) return name;
  }
  return L"Normal";
}

std::optional<RunMode> ModeFromName(std::wstring_view name) {
  for (const auto& [value, text] : kModeNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

// A field as stored: at most kFieldMax characters, no control characters
// (a line feed would end the field early).
std::wstring Clean(const std::wstring& text) {
  std::wstring out = text.substr(0, kFieldMax);
  for (wchar_t& c : out) {
    if (c < 0x20 || c == 0x7F) c = L'?';
  }
  return out;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsSha256(std::wstring_view text) {
  if (text.size() != 64) return false;
  for (wchar_t c : text) {
    if (!IsDigit(c) && !(c >= L'a' && c <= L'f')) return false;
  }
  return true;
}

// "YYYY-MM-DDThh:mm:ssZ" with fields in range.
bool IsUtcTime(std::wstring_view text) {
  constexpr std::wstring_view kShape = L"dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kShape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] == L'd' ? !IsDigit(text[i]) : text[i] != kShape[i]) return false;
  }
  const auto number = [&](size_t at, size_t digits) {
    int value = 0;
    for (size_t i = 0; i < digits; ++i) value = value * 10 + (text[at + i] - L'0');
    return value;
  };
  const int month = number(5, 2), day = number(8, 2);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && number(11, 2) <= 23 && number(14, 2) <= 59 &&
         number(17, 2) <= 60;
}

std::optional<unsigned> ParseAttempt(std::wstring_view text) {
  if (text.empty() || text.size() > 3 || text[0] == L'0') return std::nullopt;
  unsigned value = 0;
  for (wchar_t c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  return value;
}

std::vector<std::wstring_view> SplitLines(std::wstring_view text) {
  std::vector<std::wstring_view> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(L'\n', start);
    if (end == std::wstring_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The fields in their fixed order; the parser takes no other order.
constexpr std::array<std::wstring_view, 7> kKeys{L"attempt", L"time",    L"mode",  L"imei",
                                                  L"before",  L"carried", L"sha256"};

}  // namespace

std::wstring FormatJournalEntry(const JournalEntry& entry) {
  const std::array<std::wstring, 7> values{std::to_wstring(entry.attempt), Clean(entry.time),
                                           ModeName(entry.mode),           Clean(entry.imei),
                                           Clean(entry.versionBefore),     Clean(entry.carriedVersion),
                                           Clean(entry.containerSha256)};
  std::wstring text(kHeader);
  for (size_t i = 0; i < kKeys.size(); ++i) {
    text += L'\n';
    text += kKeys[i];
    text += L'=';
    text += values[i];
  }
  text += L'\n';
  text += kEnd;
  return text;
}

std::optional<JournalEntry> ParseJournalEntry(std::wstring_view text) {
  const std::vector<std::wstring_view> lines = SplitLines(text);
  if (lines.size() != kKeys.size() + 2 || lines.front() != kHeader || lines.back() != kEnd) return std::nullopt;
  std::array<std::wstring_view, 7> values;
  for (size_t i = 0; i < kKeys.size(); ++i) {
    const std::wstring_view line = lines[i + 1];
    if (line.size() <= kKeys[i].size() || line.substr(0, kKeys[i].size()) != kKeys[i] ||
        line[kKeys[i].size()] != L'=')
      return std::nullopt;
    values[i] = line.substr(kKeys[i].size() + 1);
    if (values[i].size() > kFieldMax) return std::nullopt;
  }
  JournalEntry entry;
  const auto attempt = ParseAttempt(values[0]);
  const auto mode = ModeFromName(values[2]);
  if (!attempt || !IsUtcTime(values[1]) || !mode || values[5].empty() || !IsSha256(values[6])) return std::nullopt;
  entry.attempt = *attempt;
  entry.time = values[1];
  entry.mode = *mode;
  entry.imei = values[3];
  entry.versionBefore = values[4];
  entry.carriedVersion = values[5];
  entry.containerSha256 = values[6];
  return entry;
}

JournalEntry NextJournalEntry(const std::optional<JournalEntry>& previous, const std::wstring& imei,
                              const std::wstring& versionBefore, bool moduleIdentified,
                              const std::wstring& carriedVersion, const std::wstring& containerSha256, RunMode mode,
                              const std::wstring& time) {
  JournalEntry entry;
  if (moduleIdentified) {
    entry.imei = imei;
    entry.versionBefore = versionBefore;
  } else if (previous) {
    entry.imei = previous->imei;
    entry.versionBefore = previous->versionBefore;
  }
  entry.carriedVersion = carriedVersion;
  entry.containerSha256 = containerSha256;
  entry.mode = mode;
  entry.time = time;
  const bool sameContainer = previous && previous->containerSha256 == containerSha256;
  entry.attempt = sameContainer ? std::min(previous->attempt + 1, kAttemptMax) : 1;
  return entry;
}

RecoveryDecision DecideRecovery(RunMode mode, const std::optional<JournalEntry>& entry,
                                std::wstring_view carriedSha256) {
  // A person at the notebook decides for themselves, at any count.
  if (mode == RunMode::Normal) return RecoveryDecision::Flash;
  if (!entry) return RecoveryDecision::NoEntry;
  if (carriedSha256.empty() || entry->containerSha256 != carriedSha256) return RecoveryDecision::OtherContainer;
  if (entry->attempt >= kJournalAttemptBudget) return RecoveryDecision::BudgetSpent;
  return RecoveryDecision::Flash;
}

std::wstring DescribeJournalEntry(const JournalEntry& entry) {
  return L"attempt " + std::to_wstring(entry.attempt) + L", " + ModeName(entry.mode) + L" run at " + entry.time +
         L", IMEI " + (entry.imei.empty() ? L"unknown" : entry.imei) + L", " +
         (entry.versionBefore.empty() ? L"unknown" : entry.versionBefore) + L" -> " + entry.carriedVersion +
         L", container SHA-256 " + entry.containerSha256;
}

std::wstring ReadableStartTime(const JournalEntry& entry) {
  // "YYYY-MM-DDThh:mm:ssZ": a parsed entry's time has this shape.
  return entry.time.size() == 20 ? entry.time.substr(0, 10) + L" " + entry.time.substr(11, 8) + L" UTC" : entry.time;
}

}  // namespace q760
