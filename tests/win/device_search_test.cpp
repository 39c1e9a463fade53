#include "module/device_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flashing/driver_package.h"
#include "testkit/device_nodes.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

const std::wstring kFlashModeId = L"USB\\VID_7E3A&PID_0F10";

// The module in download mode among other devices: found by its whole
// hardware ID through SetupAPI, reported with the ID as it was asked for.
TEST(FindPresentDevice, FindsADeviceByAWholeHardwareIdAmongOthers) {
  testkit::DeviceNode longer = testkit::FlashModeNode();
  longer.deviceId += L"1";  // "...&PID_0F101": another device
  longer.instance = L"5&2F6C91A&0&4";
  for (const testkit::DeviceNode& node : {testkit::MakerModuleNode(), longer}) ASSERT_TRUE(testkit::AddDeviceNode(node));
  EXPECT_FALSE(FindPresentDevice({kFlashModeId}).has_value());

  const testkit::DeviceNode flash = testkit::FlashModeNode();
  ASSERT_TRUE(testkit::AddDeviceNode(flash));
  const auto found = FindPresentDevice({L"USB\\VID_0000&PID_0000", L"usb\\vid_7e3a&pid_0f10"});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->hardwareId, L"usb\\vid_7e3a&pid_0f10");
  EXPECT_EQ(found->instanceId, flash.InstanceId());
  // The revision-specific ID a device carries first counts as well.
  EXPECT_TRUE(FindPresentDevice({kFlashModeId + L"&REV_0100"}).has_value());
  EXPECT_FALSE(FindPresentDevice({}).has_value());

  ASSERT_TRUE(testkit::RemoveDeviceNode(flash));  // unplugged, or back under its normal ID
  EXPECT_FALSE(FindPresentDevice({kFlashModeId}).has_value());
}

// The flash-mode ID comes from the INF the program carries (the stand-in
// package's), in both sets, read from the executable's own resources.
TEST(CarriedDriverPackage, ServesTheFlashModeIdOnThisArchitecture) {
  struct Module {
    HMODULE handle;
    ~Module() { ::FreeLibrary(handle); }
  } product{::LoadLibraryExW(testkit::ProductExe().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)};
  ASSERT_NE(product.handle, nullptr) << ::GetLastError();
  for (bool windows64 : {true, false}) {
    EXPECT_EQ(CarriedFlashModeIds(windows64, product.handle), std::vector<std::wstring>{L"USB\\VID_7E3A&PID_0F10"});
  }
  EXPECT_EQ(CarriedFlashModeIds(true, ::GetModuleHandleW(L"kernel32.dll")), std::vector<std::wstring>{})
      << "a module that carries no INF";
}

}  // namespace
}  // namespace q760
