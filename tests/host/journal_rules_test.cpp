// The interrupted-update journal's entry and the decisions a later run takes
// from it.
#include "records/journal_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace q760 {
namespace {

const std::wstring kSha(64, L'a');
const std::wstring kOtherSha(64, L'b');

JournalEntry Sample() {
  JournalEntry entry;
  entry.imei = L"864209040000017";
  entry.versionBefore = L"81.20.0103.05";
  entry.carriedVersion = L"81.20.0104.00";
  entry.containerSha256 = kSha;
  entry.mode = RunMode::Factory;
  entry.attempt = 2;
  entry.time = L"2026-12-16T10:04:05Z";
  return entry;
}

void ExpectSame(const JournalEntry& a, const JournalEntry& b) {
  EXPECT_EQ(a.imei, b.imei);
  EXPECT_EQ(a.versionBefore, b.versionBefore);
  EXPECT_EQ(a.carriedVersion, b.carriedVersion);
  EXPECT_EQ(a.containerSha256, b.containerSha256);
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_EQ(a.attempt, b.attempt);
  EXPECT_EQ(a.time, b.time);
}

TEST(JournalEntryText, RoundTripsEveryModeAndUnknownModuleFields) {
  for (RunMode mode : {RunMode::Normal, RunMode::Test, RunMode::Factory, RunMode::PKNU, RunMode::Service}) {
    JournalEntry entry = Sample();
    entry.mode = mode;
    const auto back = ParseJournalEntry(FormatJournalEntry(entry));
    ASSERT_TRUE(back) << FormatJournalEntry(entry).size();
    ExpectSame(*back, entry);
  }
  JournalEntry unknown = Sample();
  unknown.imei.clear();
  unknown.versionBefore.clear();
  const auto back = ParseJournalEntry(FormatJournalEntry(unknown));
  ASSERT_TRUE(back);
  ExpectSame(*back, unknown);
}

// What the module reported cannot break the layout: a line feed would
// otherwise end its field and start a forged one.
TEST(JournalEntryText, ModuleTextsAreCutAndCleanedSoTheyCannotForgeAField) {
  JournalEntry entry = Sample();
  entry.versionBefore = L"81.20\nattempt=1";
  entry.imei = std::wstring(100, L'7');
  const auto back = ParseJournalEntry(FormatJournalEntry(entry));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->versionBefore, L"81.20?attempt=1");
  EXPECT_EQ(back->imei, std::wstring(64, L'7'));
  EXPECT_EQ(back->attempt, 2u);
}

// Anything but a whole entry of this layout counts as no entry: a cut
// value, fields out of order or out of range, another program's text.
TEST(JournalEntryText, RejectsAnythingButAWholeEntry) {
  const std::wstring whole = FormatJournalEntry(Sample());
  auto replaced = [&](const std::wstring& from, const std::wstring& to) {
    std::wstring text = whole;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::wstring cases[] = {
      L"",
      whole.substr(0, whole.size() - 3),                 // the end mark cut
      whole.substr(0, whole.rfind(L'\n')),               // no end mark
      whole + L"\n",                                     // a line after it
      replaced(L"Q760 interrupted update 1", L"Q760 interrupted update 2"),
      replaced(L"attempt=2", L"attempt=0"),
      replaced(L"attempt=2", L"attempt=02"),
      replaced(L"attempt=2", L"attempt=1000"),
      replaced(L"attempt=2", L"attempt=-1"),
      replaced(L"attempt=2", L"attempt="),
      replaced(L"mode=Factory", L"mode=factory"),
      replaced(L"T10:04:05Z", L"T24:04:05Z"),
      replaced(L"2026-12-16", L"2026-13-16"),
      replaced(L"10:04:05Z", L"10:04:05"),
      replaced(kSha, kSha.substr(1)),
      replaced(kSha, std::wstring(64, L'A')),
      replaced(L"carried=81.20.0104.00", L"carried="),
      replaced(L"attempt=2\ntime=2026-12-16T10:04:05Z", L"time=2026-12-16T10:04:05Z\nattempt=2"),
      replaced(L"imei=", L"IMEI="),
      replaced(L"\n", L"\r\n"),
  };
  for (const std::wstring& text : cases) {
    EXPECT_FALSE(ParseJournalEntry(text)) << std::string(text.begin(), text.end());
  }
}

TEST(JournalNextEntry, CountsOnOnlyForTheSameContainer) {
  const std::optional<JournalEntry> none;
  const JournalEntry previous = Sample();  // attempt 2
  const std::wstring now = L"2026-12-16T11:00:00Z";

  // The reset of an identified module: its own identity, count 1.
  JournalEntry first = NextJournalEntry(none, L"111", L"81.20.0103.05", true, L"81.20.0104.00", kSha,
                                        RunMode::Normal, now);
  EXPECT_EQ(first.attempt, 1u);
  EXPECT_EQ(first.imei, L"111");
  EXPECT_EQ(first.mode, RunMode::Normal);
  EXPECT_EQ(first.time, now);

  // A module found in download mode: the identity before the interrupted
  // update stays, the count goes on.
  JournalEntry again = NextJournalEntry(previous, L"", L"", false, L"81.20.0104.00", kSha, RunMode::Service, now);
  EXPECT_EQ(again.attempt, 3u);
  EXPECT_EQ(again.imei, previous.imei);
  EXPECT_EQ(again.versionBefore, previous.versionBefore);
  EXPECT_EQ(again.mode, RunMode::Service);

  // Another container starts over at 1.
  JournalEntry other = NextJournalEntry(previous, L"", L"", false, L"81.20.0105.00", kOtherSha, RunMode::Normal, now);
  EXPECT_EQ(other.attempt, 1u);
  EXPECT_EQ(other.versionBefore, previous.versionBefore);
  EXPECT_EQ(other.containerSha256, kOtherSha);

  // Found in download mode with no entry: nothing is known of the module.
  JournalEntry bare = NextJournalEntry(none, L"", L"", false, L"81.20.0104.00", kSha, RunMode::Normal, now);
  EXPECT_EQ(bare.attempt, 1u);
  EXPECT_TRUE(bare.imei.empty());
  EXPECT_TRUE(bare.versionBefore.empty());

  // The count stays a number the parser takes.
  JournalEntry high = previous;
  high.attempt = 999;
  EXPECT_TRUE(ParseJournalEntry(
      FormatJournalEntry(NextJournalEntry(high, L"", L"", false, L"81.20.0104.00", kSha, RunMode::Normal, now))));
}

TEST(JournalRecovery, DecidesByModeEntryContainerAndCount) {
  auto withAttempt = [](unsigned attempt) {
    JournalEntry entry = Sample();
    entry.attempt = attempt;
    return std::optional<JournalEntry>(entry);
  };
  const std::optional<JournalEntry> none;
  struct Case {
    RunMode mode;
    std::optional<JournalEntry> entry;
    std::wstring carried;
    RecoveryDecision expected;
  };
  const Case cases[] = {
      {RunMode::Normal, none, kSha, RecoveryDecision::Flash},
      {RunMode::Normal, withAttempt(3), kSha, RecoveryDecision::Flash},
      {RunMode::Normal, withAttempt(50), kOtherSha, RecoveryDecision::Flash},
      {RunMode::Factory, none, kSha, RecoveryDecision::NoEntry},
      {RunMode::Service, none, kSha, RecoveryDecision::NoEntry},
      {RunMode::Factory, withAttempt(1), kSha, RecoveryDecision::Flash},
      {RunMode::Test, withAttempt(2), kSha, RecoveryDecision::Flash},
      {RunMode::PKNU, withAttempt(2), kSha, RecoveryDecision::Flash},
      {RunMode::Service, withAttempt(2), kSha, RecoveryDecision::Flash},
      {RunMode::Factory, withAttempt(3), kSha, RecoveryDecision::BudgetSpent},
      {RunMode::Service, withAttempt(4), kSha, RecoveryDecision::BudgetSpent},
      {RunMode::Test, withAttempt(1), kOtherSha, RecoveryDecision::OtherContainer},
      {RunMode::PKNU, withAttempt(3), kOtherSha, RecoveryDecision::OtherContainer},
      {RunMode::Factory, withAttempt(1), L"", RecoveryDecision::OtherContainer},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideRecovery(c.mode, c.entry, c.carried), c.expected)
        << static_cast<int>(c.mode) << " attempt " << (c.entry ? c.entry->attempt : 0);
  }
}

TEST(JournalDescription, NamesTheInterruptedUpdate) {
  EXPECT_EQ(ReadableStartTime(Sample()), L"2026-12-16 10:04:05 UTC");
  EXPECT_EQ(DescribeJournalEntry(Sample()),
            L"attempt 2, Factory run at 2026-12-16T10:04:05Z, IMEI 864209040000017, 81.20.0103.05 -> 81.20.0104.00, "
            L"container SHA-256 " + kSha);
}

}  // namespace
}  // namespace q760
