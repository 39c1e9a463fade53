#include "trust/instance_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace q760 {
namespace {

using Kind = OtherCopy::Kind;
using T = TokenOfProcess;
using I = ImageOfProcess;

constexpr uint32_t kSelf = 500;
const std::wstring kOwn = L"Q760_FWUpdateTool.exe";

ProcessEntry P(uint32_t pid, uint32_t parent, const wchar_t* name, uint64_t start, T token = T::Elevated,
               I image = I::SameFile, bool known = true) {
  return {pid, parent, name, start, known, token, image};
}

TEST(RunningCopyRule, TokenAndImageDecide) {
  struct Case {
    T token;
    I image;
    bool copy;
  };
  const Case cases[] = {
      {T::Elevated, I::SameFile, true},       {T::Elevated, I::SameSigner, true},
      {T::Elevated, I::Other, false},         {T::Elevated, I::Unknown, false},
      {T::NotElevated, I::SameFile, false},   {T::NotElevated, I::SameSigner, false},
      {T::NotElevated, I::Unknown, false},    {T::Unreadable, I::SameFile, true},
      {T::Unreadable, I::SameSigner, false},  {T::Unreadable, I::Other, false},
      {T::Unreadable, I::Unknown, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRunningCopy(c.token, c.image), c.copy)
        << "token " << static_cast<int>(c.token) << ", image " << static_cast<int>(c.image);
  }
}

// This process: pid 500, parent 400, started at 100.
TEST(RunningCopyRule, Table) {
  struct Case {
    const char* what;
    std::vector<ProcessEntry> others;
    bool spareParent;
    OtherCopy expected;
    std::vector<uint32_t> ignored;
  };
  const Case cases[] = {
      {"alone", {P(4, 0, L"System", 1), P(400, 4, L"explorer.exe", 10)}, false, {}, {}},
      {"an older copy, other letter case", {P(600, 400, L"q760_fwupdatetool.EXE", 50)}, false,
       {Kind::Program, 600, 600}, {}},
      {"an older copy under the shipped name while this one is renamed", {P(600, 4, L"Q760_FWUpdateTool.exe", 50)},
       false, {Kind::Program, 600, 600}, {}},
      {"an older copy signed by the same signer", {P(600, 4, kOwn.c_str(), 50, T::Elevated, I::SameSigner)}, false,
       {Kind::Program, 600, 600}, {}},
      {"LocalSystem's copy whose token cannot be read, same file",
       {P(600, 4, kOwn.c_str(), 50, T::Unreadable, I::SameFile)}, false, {Kind::Program, 600, 600}, {}},
      // Namesakes: logged and ignored, whatever their age.
      {"a namesake with Administrators deny-only", {P(600, 4, kOwn.c_str(), 50, T::NotElevated, I::SameFile)}, false,
       {}, {600}},
      {"an elevated namesake of another image", {P(600, 4, kOwn.c_str(), 50, T::Elevated, I::Other)}, false, {},
       {600}},
      {"a namesake that cannot be opened at all", {P(600, 4, kOwn.c_str(), 0, T::Unreadable, I::Unknown, false)},
       false, {}, {600}},
      {"unreadable token, signed alike: not this very file",
       {P(600, 4, kOwn.c_str(), 50, T::Unreadable, I::SameSigner)}, false, {}, {600}},
      {"namesakes beside a genuine older copy",
       {P(600, 4, kOwn.c_str(), 20, T::NotElevated), P(700, 4, kOwn.c_str(), 50), P(800, 4, kOwn.c_str(), 30, T::Elevated, I::Other)},
       false, {Kind::Program, 700, 700}, {600, 800}},
      // Age: only the older copy makes the younger end.
      {"a younger copy", {P(600, 4, kOwn.c_str(), 150)}, false, {}, {}},
      {"started at the same moment, lower ID", {P(499, 4, kOwn.c_str(), 100)}, false, {Kind::Program, 499, 499}, {}},
      {"started at the same moment, higher ID", {P(501, 4, kOwn.c_str(), 100)}, false, {}, {}},
      {"a copy whose start cannot be read counts as older", {P(600, 4, kOwn.c_str(), 0, T::Elevated, I::SameFile, false)},
       false, {Kind::Program, 600, 600}, {}},
      // The unelevated copy that started this one through the prompt.
      {"parent spared", {P(400, 4, kOwn.c_str(), 90)}, true, {}, {}},
      {"parent not spared without the marker", {P(400, 4, kOwn.c_str(), 90)}, false, {Kind::Program, 400, 400}, {}},
      {"parent spared, a third copy is not", {P(400, 4, kOwn.c_str(), 90), P(700, 4, kOwn.c_str(), 95)}, true,
       {Kind::Program, 700, 700}, {}},
      {"younger process under the parent's ID", {P(400, 4, kOwn.c_str(), 150)}, true, {}, {}},
      {"parent's start unknown", {P(400, 4, kOwn.c_str(), 0, T::Elevated, I::SameFile, false)}, true,
       {Kind::Program, 400, 400}, {}},
      // Tools count as their parent does; the parent's name does not matter.
      {"tool of an older copy that was renamed",
       {P(620, 4, L"update.exe", 60), P(610, 620, L"DownloadTool.exe", 70)}, false, {Kind::Tool, 610, 620}, {}},
      {"tool of a renamed copy that is younger than this one",
       {P(620, 4, L"update.exe", 160), P(610, 620, L"DownloadTool.exe", 170)}, false, {}, {}},
      {"tool under a process that is no copy",
       {P(620, 4, L"cmd.exe", 60, T::Elevated, I::Other), P(610, 620, L"FlsTool.exe", 70)}, false, {}, {}},
      {"tool under an unelevated process of this very file",
       {P(620, 4, L"update.exe", 60, T::NotElevated, I::SameFile), P(610, 620, L"FlsTool.exe", 70)}, false, {}, {}},
      {"tool left over, its parent gone", {P(610, 600, L"DownloadTool.exe", 70)}, false, {}, {}},
      {"tool whose parent ID now names a younger process",
       {P(610, 620, L"DownloadTool.exe", 70), P(620, 4, L"update.exe", 80)}, false, {}, {}},
      {"tool of this process", {P(610, kSelf, L"FLSTOOL.EXE", 120)}, false, {}, {}},
      {"tool of the spared parent", {P(400, 4, kOwn.c_str(), 90), P(610, 400, L"DownloadTool.exe", 95)}, true, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<ProcessEntry> processes = c.others;
    processes.push_back(P(kSelf, 400, kOwn.c_str(), 100));
    const CopySearch got = FindOtherCopy(processes, kSelf, kOwn, c.spareParent);
    EXPECT_EQ(got.found.kind, c.expected.kind) << c.what;
    EXPECT_EQ(got.found.pid, c.expected.pid) << c.what;
    EXPECT_EQ(got.found.copyPid, c.expected.copyPid) << c.what;
    std::vector<uint32_t> ignored;
    for (const IgnoredProcess& process : got.ignored) ignored.push_back(process.pid);
    EXPECT_EQ(ignored, c.ignored) << c.what;
  }
}

// Two copies started together: whatever each reads of the other, exactly
// one of them goes on.
TEST(RunningCopyRule, OfTwoCopiesStartedTogetherExactlyOneEnds) {
  for (uint64_t startB : {90u, 100u, 110u}) {
    const std::vector<ProcessEntry> processes = {P(600, 4, kOwn.c_str(), 100), P(700, 4, kOwn.c_str(), startB)};
    const bool aEnds = FindOtherCopy(processes, 600, kOwn, false).found.kind != Kind::None;
    const bool bEnds = FindOtherCopy(processes, 700, kOwn, false).found.kind != Kind::None;
    EXPECT_NE(aEnds, bEnds) << "B started at " << startB;
  }
}

TEST(RunningCopyRule, ExaminesTheProgramsNamesakesAndTheToolsParentsOnly) {
  const std::vector<ProcessEntry> processes = {
      P(kSelf, 400, kOwn.c_str(), 100), P(400, 4, L"explorer.exe", 10),   P(600, 4, L"Q760_FWUPDATETOOL.exe", 50),
      P(620, 4, L"update.exe", 60),     P(610, 620, L"DownloadTool.exe", 70), P(611, 620, L"FlsTool.exe", 71),
      P(612, 999, L"FlsTool.exe", 72),  P(613, kSelf, L"FlsTool.exe", 120),  P(700, 4, L"notepad.exe", 20)};
  std::vector<uint32_t> pids = ProcessesToExamine(processes, kSelf, kOwn);
  std::sort(pids.begin(), pids.end());
  EXPECT_EQ(pids, (std::vector<uint32_t>{600, 620}));
}

TEST(RunningCopyRule, IgnoredProcessesGoIntoOneBoundedLine) {
  EXPECT_EQ(IgnoredProcessesLine({}), "");
  EXPECT_EQ(IgnoredProcessesLine({{600, "not elevated"}, {800, "another image"}}),
            "Processes of this program's name that are not a running copy, ignored: 600 (not elevated), 800 (another "
            "image).");
  std::vector<IgnoredProcess> many(1000, {7, "not elevated"});
  const std::string line = IgnoredProcessesLine(many);
  EXPECT_NE(line.find(" and 992 more."), std::string::npos);
  EXPECT_LT(line.size(), 300u);
}

}  // namespace
}  // namespace q760
