// Reading the carried firmware's identity from the unpacked load map.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "firmware/fls_head.h"
#include "firmware/fls_inspection.h"
#include "support/handles.h"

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

}  // namespace
}  // namespace q760
