#include "firmware/payload_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace q760 {
namespace {

std::vector<std::wstring> Names(const std::vector<PayloadFile>& files) {
  std::vector<std::wstring> names;
  for (const auto& file : files) names.push_back(file.fileName);
  return names;
}

TEST(FilesUsedBy, EachChildIsCheckedOnEverythingItRunsOrReads) {
  struct Case {
    PayloadChild child;
    bool windows64;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {PayloadChild::ContainerTool, true, {L"DownLoadsw.fls", L"FlsTool.exe"}},
      {PayloadChild::ContainerTool, false, {L"DownLoadsw.fls", L"FlsTool.exe"}},
      {PayloadChild::DriverInstaller, true, {L"flashusb.cat", L"FlashUSB.inf", L"FlashUsb.sys", L"dpinst.exe"}},
      {PayloadChild::DriverInstaller, false, {L"flashusb.cat", L"flashusb.inf", L"flashusb.sys", L"dpinst.exe"}},
      {PayloadChild::FlashTool, true, {L"DownLoadsw.fls", L"DownloadTool.dll", L"DownloadTool.exe"}},
      {PayloadChild::FlashTool, false, {L"DownLoadsw.fls", L"DownloadTool.dll", L"DownloadTool.exe"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(FilesUsedBy(c.child, c.windows64)), c.names)
        << static_cast<int>(c.child) << (c.windows64 ? " 64" : " 32");
  }
  // And from the set of the running Windows' bitness only.
  for (const auto& file : FilesUsedBy(PayloadChild::FlashTool, false)) EXPECT_NE(file.resourceId, 131);
}

}  // namespace
}  // namespace q760
