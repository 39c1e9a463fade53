#include "module/device_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "testkit/device_nodes.h"

namespace q760 {
namespace {

struct Listed {
  std::wstring id;
  std::wstring friendlyName;
  bool hasFriendlyName;
};

std::vector<Listed> ListPresentDevices() {
  std::vector<Listed> all;
  PresentDeviceList devices;
  EXPECT_TRUE(devices.Opened()) << devices.OpenError();
  while (devices.Next()) {
    Listed item;
    EXPECT_TRUE(devices.InstanceId(item.id)) << devices.LastError();
    item.hasFriendlyName = devices.FriendlyName(item.friendlyName);
    all.push_back(item);
  }
  return all;
}

const Listed* Find(const std::vector<Listed>& all, const std::wstring& id) {
  for (const auto& item : all)
    if (_wcsicmp(item.id.c_str(), id.c_str()) == 0) return &item;
  return nullptr;
}

// The device nodes the tests plant must look like real present devices to
// SetupAPI, with the instance ID and friendly name they were given.
TEST(PresentDeviceList, ListsPlantedNodesUntilRemoved) {
  const testkit::DeviceNode maker = testkit::MakerModuleNode();
  const testkit::DeviceNode port = testkit::PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12");
  testkit::DeviceNode nameless = port;
  nameless.deviceId = L"VID_6B1D&PID_4B72&MI_00";
  nameless.friendlyName.clear();
  for (const testkit::DeviceNode* node : std::initializer_list<const testkit::DeviceNode*>{&maker, &port, &nameless}) ASSERT_TRUE(testkit::AddDeviceNode(*node));

  auto all = ListPresentDevices();
  const Listed* seenMaker = Find(all, maker.InstanceId());
  const Listed* seenPort = Find(all, port.InstanceId());
  const Listed* seenNameless = Find(all, nameless.InstanceId());
  ASSERT_NE(seenMaker, nullptr);
  ASSERT_NE(seenPort, nullptr);
  ASSERT_NE(seenNameless, nullptr);
  EXPECT_EQ(seenPort->friendlyName, L"Corvane Mobile Connect - PC UI Interface (COM12)");
  EXPECT_TRUE(seenMaker->hasFriendlyName);
  EXPECT_FALSE(seenNameless->hasFriendlyName);
  EXPECT_TRUE(seenNameless->friendlyName.empty());

  ASSERT_TRUE(testkit::RemoveDeviceNode(port));
  all = ListPresentDevices();
  EXPECT_EQ(Find(all, port.InstanceId()), nullptr);
  EXPECT_NE(Find(all, maker.InstanceId()), nullptr);
}

// A friendly name of 149 characters fits the 300-byte buffer; one of 150
// does not, and reads as no name at all rather than a cut one.
TEST(PresentDeviceList, FriendlyNameLimitIs149Characters) {
  testkit::DeviceNode fits = testkit::PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM3");
  fits.friendlyName = std::wstring(149 - 6, L'n') + L"(COM3)";
  testkit::DeviceNode tooLong = fits;
  tooLong.instance = L"6&1B4E07D2&0&0003";
  tooLong.friendlyName = L"x" + fits.friendlyName;
  ASSERT_TRUE(testkit::AddDeviceNode(fits));
  ASSERT_TRUE(testkit::AddDeviceNode(tooLong));
  const auto all = ListPresentDevices();
  const Listed* seenFits = Find(all, fits.InstanceId());
  const Listed* seenTooLong = Find(all, tooLong.InstanceId());
  ASSERT_NE(seenFits, nullptr);
  ASSERT_NE(seenTooLong, nullptr);
  EXPECT_EQ(seenFits->friendlyName, fits.friendlyName);
  EXPECT_FALSE(seenTooLong->hasFriendlyName);
}

}  // namespace
}  // namespace q760
