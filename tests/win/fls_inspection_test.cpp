// Reading the carried firmware's identity from the unpacked load map.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "firmware/fls_head.h"
#include "firmware/fls_inspection.h"
#include "firmware/payload_extraction.h"
#include "support/handles.h"
#include "support/housekeeping.h"
#include "testkit/tool_processes.h"
#include "testkit/standins/standin_settings.h"

namespace q760 {
namespace {

// A container tool that is still ending may hold the load map open for
// writing (or have it marked for deletion): the read must not fail on that.
TEST(FlsInspection, LoadMapHeldOpenForWritingIsStillRead) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + L"held_load_map.bin";
  std::string bytes(kFlsHeadOffset + kFlsHeadSize, '\0');
  bytes.replace(kFlsHeadOffset, 4, "Q760");
  bytes.replace(kFlsHeadOffset + kFlsModuleIdWidth, 15, "XY99.01.0200.07");
  for (DWORD sharing : {static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE),
                        static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)}) {
    SCOPED_TRACE(sharing);
    UniqueFileHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, sharing, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(writer.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    const InspectionOutcome outcome = ReadFlsHead(path);
    EXPECT_EQ(outcome.kind, InspectionOutcome::Kind::Read);
    EXPECT_EQ(outcome.identity.FlsModuleID, L"Q760");
    EXPECT_EQ(outcome.identity.FlsVersion, L"XY99.01.0200.07");
  }
  ::DeleteFileW(path.c_str());
}

// The container tool that runs past its 5000 ms is ended through the
// handle of the very process that was started, wherever its folder lies;
// another process of the same name (here one in the program's usual work
// folder, which a search by name would pick) runs on.
TEST(FlsInspection, ToolThatRunsTooLongIsEndedByItsOwnHandleOnly) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"q760_fls_slow\\";
  DeleteDirectory(folder.substr(0, folder.size() - 1));
  ASSERT_EQ(ExtractPayload(folder, true).kind, ExtractionOutcome::Kind::Done);
  DeleteDirectory(testkit::ProductWorkFolder());
  auto other = testkit::StartIdleProcessNamed(L"FlsTool.exe", testkit::ProductWorkFolder());
  ASSERT_NE(other, nullptr);

  standin::SetSetting(L"Q760_FLS_TOOL", L"slow");  // 30 s
  const ULONGLONG start = ::GetTickCount64();
  const InspectionOutcome outcome = InspectFls(folder);
  const ULONGLONG took = ::GetTickCount64() - start;
  standin::SetSetting(L"Q760_FLS_TOOL", nullptr);

  EXPECT_EQ(outcome.kind, InspectionOutcome::Kind::NotRead);
  EXPECT_GE(took, 5000u);
  EXPECT_LT(took, 15000u);
  EXPECT_EQ(testkit::CountProcessesRunning(folder + L"FlsTool.exe"), 0) << "the tool this run started still runs";
  EXPECT_TRUE(other->Running()) << "another process of that name was ended";
  other.reset();
  DeleteDirectory(folder.substr(0, folder.size() - 1));
}

}  // namespace
}  // namespace q760
