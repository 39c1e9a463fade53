/*
 * Feeds output of a download tool to ToolOutputMachine in chosen pieces and compares the status,
 * log, reset and animation calls it makes with an expected sequence. The machine calls a Recorder
 * from inside Feed, and the tests read the recorded lists once feeding is over. Stage phrases are
 * found even when two reads split them, while the error word counts only within one read, so the
 * same text can end differently depending on where it is cut. The last tests cover ToolOutputText
 * and SplitForLogRecords, which cuts such a text into pieces of bounded size.
 */
#include "flashing/tool_output_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace q760 {
namespace {

// Records what the machine asked for, in order.
class Recorder : public ToolOutputEvents {
 public:
  // What ResetModule answers; false sends the machine down the ResetFailed path.
  bool resetResult = true;
  int resets = 0;
  std::vector<std::string> events;  // everything but progress
  std::vector<std::string> logs;
  // No count of reads can be -1, so a missing Progress call shows.
  int lastProgress = -1;

  // Records the request before answering, so a reset that fails still appears in events between
  // RestartingModule and the failure log.
  bool ResetModule() override {
    ++resets;
    events.push_back("reset");
    return resetResult;
  }
  void Status(ToolStatus status) override { events.push_back(std::string("status:") + ToolStatusName(status)); }
  // The text goes into both lists: events keeps its place among the other calls, logs gives a test
  // the bare message without the prefix.
  void Log(const char* message) override {
    events.push_back(std::string("log:") + message);
    logs.push_back(message);
  }
  // Kept out of events because the number of reads differs from split to split, and one entry per
  // read would make the sequences impossible to compare.
  void Progress(int position) override { lastProgress = position; }
  void Animate(int from, int to) override {
    events.push_back("animate:" + std::to_string(from) + "-" + std::to_string(to));
  }
};

// The stage phrases in working order, without the error word. The files line comes three times,
// yet kNormalEvents has the Downloading stage once, so a stage that fires again for a repeated
// phrase breaks the comparison.
const std::string kNormalTranscript =
    "DownloadTool 2.1.4 (c) Flash tools\r\n"
    "Loading DownLoadsw.fls\r\n"
    "Please reboot your phone device\r\n"
    "Waiting for USB1 ...\r\n"
    "Device synchronized\r\n"
    "Boot loader 3.2 ok\r\n"
    "Downloading files (1) of (3): psi_flash.bin\r\n"
    "  25%\r\n  50%\r\n  75%\r\n 100%\r\n"
    "Downloading files (2) of (3): system.bin\r\n"
    "Downloading files (3) of (3): nvm.bin\r\n"
    "Success\r\n"
    "Total time was 00:01:07\r\n";

// Order counts inside a stage as well: the log line comes before Synchronized, while Downloading
// and DownloadFinished come before theirs.
const std::vector<std::string> kNormalEvents = {
    "status:RestartingModule",
    "reset",
    "status:RestartModuleSuccess",
    "log:Restart module success! Wait device synchronized!",
    "log:Device synchronized...",
    "status:Synchronized",
    "status:Downloading",
    "log:Downloading...",
    "status:DownloadSuccess",
    // the animation to 90 starts wherever the reads left the bar
    "log:Download Success!",
    "status:DownloadFinished",
    "log:Download Finished Successfully!",
    "status:VerifyDevice",
};

// The events without the animations, whose start depends on the number of reads.
std::vector<std::string> WithoutAnimations(const std::vector<std::string>& events) {
  std::vector<std::string> kept;
  for (const auto& e : events) {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (e.rfind("animate:", 0) != 0) kept.push_back(e);
  }
  return kept;
}

// Makes one more read than there are cuts. The cuts must not fall and must stay within the text,
// since cut - from is unsigned and would wrap to a huge length. Equal cuts give an empty read: {5,
// 5} on ten bytes feeds 5, 0 and 5.
void FeedSplit(ToolOutputMachine& machine, const std::string& text, const std::vector<size_t>& cuts) {
  size_t from = 0;
  for (size_t cut : cuts) {
    machine.Feed(std::string_view(text).substr(from, cut - from));
    from = cut;
  }
  machine.Feed(std::string_view(text).substr(from));
}

TEST(ToolOutputMachine, NormalTranscriptCompletesInEveryTwoAndManyThreeWaySplits) {
  const std::string& text = kNormalTranscript;
  // Each split gets its own machine and Recorder, because outcome, bar and events carry over from
  // read to read. The ASSERTs leave only this lambda, so the splits after a failing one still run.
  auto check = [&](const std::vector<size_t>& cuts) {
    Recorder events;
    ToolOutputMachine machine(events);
    FeedSplit(machine, text, cuts);
    ASSERT_EQ(machine.Outcome(), DownloadOutcome::Completed) << "cuts at " << ::testing::PrintToString(cuts);
    ASSERT_EQ(WithoutAnimations(events.events), kNormalEvents) << "cuts at " << ::testing::PrintToString(cuts);
    ASSERT_EQ(machine.AllOutput().ToString(), text);
    // Completion leaves the bar full and the count of reads at 0, whatever it had reached.
    ASSERT_EQ(machine.BarPosition(), 100);
    ASSERT_EQ(machine.ProgressCount(), 0);
  };
  // Includes 0 and text.size(), which put an empty read before or after the whole text.
  for (size_t i = 0; i <= text.size(); ++i) check({i});
  for (size_t i = 1; i < text.size(); ++i) {
    // Starting j at i gives an empty middle read. The number of pairs grows with the square of the
    // length; the step of 5 cuts it to about a fifth.
    for (size_t j = i; j < text.size(); j += 5) check({i, j});
  }
}

TEST(ToolOutputMachine, NormalTranscriptByteByByteCompletesWithTheBarHeldAt99) {
  Recorder events;
  ToolOutputMachine machine(events);
  // Each view covers only the loop variable and is stale after the call, so phrases can be found
  // only in text the machine kept itself.
  for (char c : kNormalTranscript) machine.Feed(std::string_view(&c, 1));
  EXPECT_EQ(machine.Outcome(), DownloadOutcome::Completed);
  EXPECT_EQ(WithoutAnimations(events.events), kNormalEvents);
  // The reboot phrase was completed hundreds of reads before the end; a machine that acted on it
  // again in a later read would count more resets.
  EXPECT_EQ(events.resets, 1);
  // Hundreds of reads: the reads stop the bar at 99, so the animation to 90
  // does nothing and the one to 100 runs from 99.
  std::vector<std::string> animations;
  for (const auto& e : events.events) {
    if (e.rfind("animate:", 0) == 0) animations.push_back(e);
  }
  EXPECT_EQ(animations, std::vector<std::string>{"animate:99-100"});
}

TEST(ToolOutputMachine, ProgressCountsReadsNotBytes) {
  Recorder events;
  ToolOutputMachine machine(events);
  machine.Feed("Please reboot your phone device\r\n");
  machine.Feed("x");
  // 4000 bytes in one call move the bar by one, just as the single byte before them did.
  machine.Feed(std::string(4000, '.'));
  EXPECT_EQ(machine.ProgressCount(), 3);
  EXPECT_EQ(events.lastProgress, 3);
}

// One scenario. Where the chunks are cut is part of the input, because the error word is sought
// per read and an animation's start depends on the number of reads.
struct EdgeCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::vector<std::string> chunks;
  bool resetWorks;
  // False leaves the tool running after the last chunk, which is what a case expecting Running
  // needs.
  bool endOfOutput;
  DownloadOutcome outcome;
  // None unless the outcome is Failed.
  DownloadFailure failure;
  std::vector<std::string> events;  // all recorded events but progress
};

class ToolOutputEdgeCases : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ToolOutputEdgeCases, EndAsExpected) {
  const EdgeCase& c = GetParam();
  Recorder events;
  // Must be set before the first Feed, because the reset is requested inside Feed.
  events.resetResult = c.resetWorks;
  ToolOutputMachine machine(events);
  for (const auto& chunk : c.chunks) machine.Feed(chunk);
  // Turns a machine that is still running into a ToolEnded failure; one that has completed or
  // failed keeps its result.
  if (c.endOfOutput) machine.EndOfOutput();
  EXPECT_EQ(machine.Outcome(), c.outcome);
  EXPECT_EQ(machine.Failure(), c.failure);
  EXPECT_EQ(events.events, c.events);
}

const std::string kReboot = "Please reboot your phone device\r\n";
const std::vector<std::string> kResetOk = {"status:RestartingModule", "reset", "status:RestartModuleSuccess",
                                           "log:Restart module success! Wait device synchronized!"};
const std::vector<std::string> kSynced = {"log:Device synchronized...", "status:Synchronized"};
const std::vector<std::string> kDownloading = {"status:Downloading", "log:Downloading..."};

// Concatenates the lists in the order given, so the argument order is the expected order of the
// calls.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Expected wherever the error word ends the run, capitalised or not. The status comes before the
// log line here, while a failed reset logs first.
const std::vector<std::string> kErrorFail = {"status:DownloadFail",
                                             "log:Download fail, Error happened during updating process!"};

// In the case with four chunks the fourth holds both end phrases, so the bar runs from 4 to 90 and
// then from 90 to 100; with three chunks and no Success it runs from 3 to 100 directly. A phrase
// that comes before its stage is kept: Device synchronized ahead of the reboot request still
// yields kSynced right after kResetOk. The zero byte case passes the length 5 because a string
// built from the literal alone would end before the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolOutputEdgeCases,
    ::testing::Values(
        EdgeCase{"PhraseSplitAcrossReadsIsFoundInTheNext",
                 {"Please reboot your ph", "one device\r\n"},
                 true, false, DownloadOutcome::Running, DownloadFailure::None, kResetOk},
        EdgeCase{"ErrorWordSplitAcrossReadsIsNotSeen",
                 {kReboot + "some err", "or text\r\n"},
                 true, false, DownloadOutcome::Running, DownloadFailure::None, kResetOk},
        EdgeCase{"SyncBeforeRebootRequestEntersBothStagesInOnePass",
                 {"Device synchronized\r\n", kReboot},
                 true, false, DownloadOutcome::Running, DownloadFailure::None, Join({kResetOk, kSynced})},
        EdgeCase{"SuccessAndTotalTimeInOneReadAnimateTo90Then100",
                 {kReboot, "Device synchronized\r\n", "Downloading files (1)\r\n", "Success\r\nTotal time was 1s\r\n"},
                 true, false, DownloadOutcome::Completed, DownloadFailure::None,
                 Join({kResetOk, kSynced, kDownloading,
                       {"status:DownloadSuccess", "animate:4-90", "log:Download Success!",
                        "status:DownloadFinished", "log:Download Finished Successfully!",
                        "animate:90-100", "status:VerifyDevice"}})},
        EdgeCase{"TotalTimeWithoutSuccessCompletesFromDownloading",
                 {kReboot, "Device synchronized\r\nDownloading files (1)\r\n", "Total time was 1s\r\n"},
                 true, false, DownloadOutcome::Completed, DownloadFailure::None,
                 Join({kResetOk, kSynced, kDownloading,
                       {"status:DownloadFinished", "log:Download Finished Successfully!",
                        "animate:3-100", "status:VerifyDevice"}})},
        EdgeCase{"TotalTimeBeforeDownloadingWaitsForItsStage",
                 {kReboot + "Total time was 1s\r\n", "Device synchronized\r\n"},
                 true, false, DownloadOutcome::Running, DownloadFailure::None, Join({kResetOk, kSynced})},
        EdgeCase{"LowerCaseErrorInAnInnocentLineFails",
                 {kReboot, "0 errors found in image\r\n"},
                 true, false, DownloadOutcome::Failed, DownloadFailure::ErrorInChunk, Join({kResetOk, kErrorFail})},
        EdgeCase{"CapitalErrorFailsBeforeAnyStage",
                 {"Error: cannot open USB1\r\n"},
                 true, false, DownloadOutcome::Failed, DownloadFailure::ErrorInChunk, kErrorFail},
        EdgeCase{"ErrorInAnEarlierReadIsNotSeenAgain",
                 {"error\r\n"}, true, false, DownloadOutcome::Failed, DownloadFailure::ErrorInChunk, kErrorFail},
        EdgeCase{"TotalTimeWithErrorInOneReadCompletes",
                 {kReboot, "Device synchronized\r\nDownloading files (1)\r\n", "0 error\r\nTotal time was 1s\r\n"},
                 true, false, DownloadOutcome::Completed, DownloadFailure::None,
                 Join({kResetOk, kSynced, kDownloading,
                       {"status:DownloadFinished", "log:Download Finished Successfully!",
                        "animate:3-100", "status:VerifyDevice"}})},
        EdgeCase{"RebootRequestTwiceResetsOnce",
                 {kReboot, kReboot, kReboot},
                 true, false, DownloadOutcome::Running, DownloadFailure::None, kResetOk},
        EdgeCase{"ResetFailureFails",
                 {kReboot + "Device synchronized\r\n"},
                 false, false, DownloadOutcome::Failed, DownloadFailure::ResetFailed,
                 {"status:RestartingModule", "reset", "log:Restart module fail!", "status:RestartModuleFail"}},
        EdgeCase{"UsbBootTimeoutFailsAndWinsOverAnErrorWord",
                 {kReboot, "Error: USB Boot Timeout\r\n"},
                 true, false, DownloadOutcome::Failed, DownloadFailure::UsbBootTimeout,
                 Join({kResetOk,
                       {"status:RestartTimeout", "log:Download fail,Restart module timeout!"}})},
        EdgeCase{"RxTimeoutSplitAcrossReadsFails",
                 {kReboot + "Device synchronized\r\nRx timeout wh", "ile booting\r\n"},
                 true, false, DownloadOutcome::Failed, DownloadFailure::SendDataFailed,
                 Join({kResetOk, kSynced, {"status:SendDataFail", "log:Download fail,Send data fail!"}})},
        EdgeCase{"BothTimeoutsNameTheBootTimeout",
                 {"Rx timeout while booting\r\nUSB Boot Timeout\r\n"},
                 true, false, DownloadOutcome::Failed, DownloadFailure::UsbBootTimeout,
                 {"status:RestartTimeout", "log:Download fail,Restart module timeout!"}},
        EdgeCase{"ToolEndingWithoutAPhraseFails",
                 {kReboot, "Device synchronized\r\n"},
                 true, true, DownloadOutcome::Failed, DownloadFailure::ToolEnded,
                 Join({kResetOk, kSynced,
                       {"status:DownloadFail", "log:Download fail, DownloadTool ended without a result!"}})},
        EdgeCase{"ToolEndingSilentlyFails",
                 {},
                 true, true, DownloadOutcome::Failed, DownloadFailure::ToolEnded,
                 {"status:DownloadFail", "log:Download fail, DownloadTool ended without a result!"}},
        EdgeCase{"EndAfterCompletionChangesNothing",
                 {kReboot + "Device synchronized\r\nDownloading files (1)\r\nTotal time was 1s\r\n"},
                 true, true, DownloadOutcome::Completed, DownloadFailure::None,
                 Join({kResetOk, kSynced, kDownloading,
                       {"status:DownloadFinished", "log:Download Finished Successfully!",
                        "animate:1-100", "status:VerifyDevice"}})},
        EdgeCase{"OutputAfterAFailureIsIgnored",
                 {"error\r\n", kReboot + "Device synchronized\r\nDownloading files (1)\r\nTotal time was 1s\r\n"},
                 true, true, DownloadOutcome::Failed, DownloadFailure::ErrorInChunk, kErrorFail},
        EdgeCase{"TextAfterAZeroByteStillCounts",
                 {std::string("junk\0", 5) + kReboot},
                 true, false, DownloadOutcome::Running, DownloadFailure::None, kResetOk}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST(ToolOutputMachine, KeepsAllOutputPastAnEditBoxLimit) {
  Recorder events;
  ToolOutputMachine machine(events);
  const std::string line = "Downloading block .......................................\r\n";
  // This one read passes every stage up to Downloading, so the 2000 reads after it add only text
  // and progress.
  machine.Feed(kReboot + "Device synchronized\r\nDownloading files (1)\r\n");
  for (int i = 0; i < 2000; ++i) machine.Feed(line);  // well past 32 K characters
  machine.Feed("Success\r\nTotal time was 00:09:00\r\n");
  EXPECT_EQ(machine.Outcome(), DownloadOutcome::Completed);
  // 44 is the synchronized and files lines, 21 + 23 bytes; 34 is the Success and Total time lines,
  // 9 + 25, line ends included.
  EXPECT_EQ(machine.AllOutput().Size(), kReboot.size() + 44 + 2000 * line.size() + 34);
}

TEST(ToolOutputMachine, GivingUpFailsOnlyARunningDownload) {
  Recorder events;
  ToolOutputMachine machine(events);
  machine.Feed(kReboot);
  machine.GiveUp();
  EXPECT_EQ(machine.Failure(), DownloadFailure::ToolSilent);
  // The reboot request has already logged a line, so back() has an element even if GiveUp were to
  // log nothing.
  EXPECT_EQ(events.logs.back(), "Download fail, DownloadTool stopped answering!");
  // The end of the output arriving late must not replace ToolSilent with ToolEnded: the first
  // failure stands.
  machine.EndOfOutput();
  EXPECT_EQ(machine.Failure(), DownloadFailure::ToolSilent);
}

std::vector<std::string> Pieces(const ToolOutputText& text, size_t max) {
  std::vector<std::string> pieces;
  // Copies each view into a string, since the view need not stay valid after the callback.
  SplitForLogRecords(text, max, [&](std::string_view piece) { pieces.emplace_back(piece); });
  return pieces;
}

ToolOutputText TextOf(std::string_view content) {
  ToolOutputText text;
  text.Append(content);
  return text;
}

// A rest that fits in max is handed over whole; a longer one is cut after the last newline in its
// first max bytes, or at max if there is none. With max 10, the 15 bytes of the sixth case give 3,
// then 10 because no newline is left, then 2. An empty text still gives one empty piece.
TEST(SplitForLogRecords, PiecesFitAndJoinToTheWhole) {
  const struct {
    std::string text;
    size_t max;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", 10, {""}},
      {"short", 10, {"short"}},
      {"exactly10!", 10, {"exactly10!"}},
      {"line one\nline two\nend", 10, {"line one\n", "line two\n", "end"}},
      {"abcdefghijklmnopqrstuvwxyz", 10, {"abcdefghij", "klmnopqrst", "uvwxyz"}},
      {"ab\ncdefghijklmn", 10, {"ab\n", "cdefghijkl", "mn"}},
      {"\n\n\n", 1, {"\n", "\n", "\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Pieces(TextOf(c.text), c.max), c.pieces);
  }
  std::string big;
  // Lines of 8 to 11 bytes, 53890 in all, so at least 54 pieces are needed.
  for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\r\n";
  std::string joined;
  for (const std::string& piece : Pieces(TextOf(big), 1000)) {
    EXPECT_LE(piece.size(), 1000u);
    joined += piece;
  }
  EXPECT_EQ(joined, big);
}

// The output is held in blocks: whatever the sizes of the reads, every
// range reads back as the bytes written, across the blocks' edges too, and
// the log records cut across them as they would from one string.
TEST(ToolOutputText, ReadsBackEveryRangeAcrossItsBlocks) {
  std::string whole;
  ToolOutputText text;
  size_t read = 1;
  // Three of the largest blocks, so that the edge tested below at two of them still has bytes on
  // both sides.
  while (whole.size() < 3 * ToolOutputText::kLargestBlockBytes) {
    std::string chunk;
    // Each byte follows from its position in the whole, with period 23, so a range read from the
    // wrong place differs unless it is off by a multiple of 23.
    for (size_t i = 0; i < read; ++i) chunk.push_back(static_cast<char>('a' + (whole.size() + i) % 23));
    if (read % 7 == 0) chunk.back() = '\n';
    text.Append(chunk);
    whole += chunk;
    // Sizes run 1, 4, 13, 40, 121, 364, 1093 and on. The remainder keeps them at 40009 or less,
    // and the + 1 keeps them above 0, where back() would have no byte and the loop would stop
    // advancing.
    read = read * 3 % 40009 + 1;
  }
  ASSERT_EQ(text.Size(), whole.size());
  EXPECT_EQ(text.ToString(), whole);
  for (size_t edge : {ToolOutputText::kFirstBlockBytes, 2 * ToolOutputText::kFirstBlockBytes,
                      ToolOutputText::kLargestBlockBytes, 2 * ToolOutputText::kLargestBlockBytes}) {
    // With a length of 5, edge - 3 takes three bytes before the edge and two after it, edge - 1
    // one and four.
    for (size_t from : {edge - 3, edge - 1, edge, edge + 1}) {
      SCOPED_TRACE(from);
      EXPECT_EQ(text.Copy(from, 5), whole.substr(from, 5));
      EXPECT_EQ(text.Copy(from), whole.substr(from));
    }
  }
  EXPECT_EQ(text.Copy(whole.size()), "");
  // A start past the end gives an empty string, where std::string::substr would throw.
  EXPECT_EQ(text.Copy(whole.size() + 10, 4), "");

  // The records of one string, cut the way the log always cut them.
  std::vector<std::string> expected;
  for (std::string_view rest = whole; !rest.empty();) {
    // Searching back from index 999 keeps the newline within the first 1000 bytes.
    size_t cut = rest.size() > 1000 ? rest.rfind('\n', 999) : rest.size();
    // The whole rest if it fits, 1000 if no newline was found, otherwise one past the newline so
    // that it stays with its record. The sixth read, of 364 bytes, ends in a newline at index 542,
    // so the first record of a longer text has 543 bytes.
    cut = rest.size() <= 1000 ? cut : cut == std::string_view::npos ? 1000 : cut + 1;
    expected.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
  EXPECT_EQ(Pieces(text, 1000), expected);

  // Has to follow the range checks, since the move empties text.
  ToolOutputText taken = std::move(text);
  EXPECT_EQ(taken.Size(), whole.size());
  EXPECT_EQ(text.Size(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from text is empty, not dangling
  EXPECT_EQ(text.Copy(0), "");
}

}  // namespace
}  // namespace q760
