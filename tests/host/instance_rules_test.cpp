#include "trust/instance_rules.h"

#include <gtest/gtest.h>

namespace q760 {
namespace {

using Kind = OtherCopy::Kind;

constexpr uint32_t kSelf = 500;
const std::wstring kOwn = L"Q760_FWUpdateTool.exe";

ProcessEntry P(uint32_t pid, uint32_t parent, const wchar_t* name, uint64_t start, bool known = true) {
  return {pid, parent, name, start, known};
}

TEST(SingleInstanceProcessCheck, Table) {
  struct Case {
    const char* what;
    std::vector<ProcessEntry> others;  // besides this process (pid 500, parent 400, started at 100)
    bool spareParent;
    OtherCopy expected;
  };
  const Case cases[] = {
      {"alone", {P(4, 0, L"System", 1), P(400, 4, L"explorer.exe", 10)}, false, {}},
      {"another copy, other letter case", {P(600, 400, L"q760_fwupdatetool.EXE", 50)}, false, {Kind::Program, 600}},
      {"a copy under the shipped name while this one is renamed", {P(600, 4, L"Q760_FWUpdateTool.exe", 50)}, false,
       {Kind::Program, 600}},
      // The unelevated copy that started this one through the prompt.
      {"parent spared", {P(400, 4, L"Q760_FWUpdateTool.exe", 90)}, true, {}},
      {"parent not spared without the marker", {P(400, 4, L"Q760_FWUpdateTool.exe", 90)}, false,
       {Kind::Program, 400}},
      {"parent spared, a third copy is not",
       {P(400, 4, L"Q760_FWUpdateTool.exe", 90), P(700, 4, L"Q760_FWUpdateTool.exe", 95)}, true,
       {Kind::Program, 700}},
      // Process IDs are reused: a process younger than this one cannot be its parent.
      {"younger process under the parent's ID", {P(400, 4, L"Q760_FWUpdateTool.exe", 150)}, true,
       {Kind::Program, 400}},
      {"parent's start unknown", {P(400, 4, L"Q760_FWUpdateTool.exe", 0, false)}, true, {Kind::Program, 400}},
      {"parent of another name is no reason to spare anyone",
       {P(400, 4, L"explorer.exe", 10), P(800, 4, L"Q760_FWUpdateTool.exe", 20)}, true, {Kind::Program, 800}},
      // Tools: only those whose parent is a copy that started before them.
      {"tool left over, its parent gone", {P(610, 600, L"DownloadTool.exe", 70)}, false, {}},
      {"tool whose parent ID now names a younger copy",
       {P(610, 600, L"DownloadTool.exe", 70), P(600, 4, L"Q760_FWUpdateTool.exe", 80)}, true, {Kind::Program, 600}},
      {"tool under another program", {P(610, 620, L"FlsTool.exe", 70), P(620, 4, L"cmd.exe", 60)}, false, {}},
      {"tool of this process", {P(610, kSelf, L"FLSTOOL.EXE", 120)}, false, {}},
      {"tool of the spared parent",
       {P(400, 4, L"Q760_FWUpdateTool.exe", 90), P(610, 400, L"DownloadTool.exe", 95)}, true, {}},
  };
  for (const Case& c : cases) {
    std::vector<ProcessEntry> processes = c.others;
    processes.push_back(P(kSelf, 400, kOwn.c_str(), 100));
    const OtherCopy got = FindOtherCopy(processes, kSelf, kOwn, c.spareParent);
    EXPECT_EQ(got.kind, c.expected.kind) << c.what;
    EXPECT_EQ(got.pid, c.expected.pid) << c.what;
  }
}

TEST(SingleInstanceProcessCheck, ACopyRenamedIsFoundByItsOwnName) {
  const std::wstring renamed = L"Q760_FWUpdateTool (1).exe";
  std::vector<ProcessEntry> processes = {P(kSelf, 400, renamed.c_str(), 100),
                                         P(600, 4, renamed.c_str(), 50)};
  EXPECT_EQ(FindOtherCopy(processes, kSelf, renamed, false).kind, Kind::Program);
  processes.pop_back();
  EXPECT_EQ(FindOtherCopy(processes, kSelf, renamed, false).kind, Kind::None);
}

}  // namespace
}  // namespace q760
