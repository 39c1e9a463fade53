// A module that an interrupted update left in download mode: present only
// as the flash-mode device that the carried driver package serves. Normal
// mode offers to write the carried firmware again; the unattended modes end
// as for a missing module and say what they saw.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/device_nodes.h"
#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/test_paths.h"

namespace q760::testkit {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Neither the module nor a device of the flash driver's: as today, whatever
// else the machine holds under the maker's vendor ID.
TEST(RecoveryE2E, NoFlashModeDeviceEndsWithFourAsBefore) {
  DeviceNode other = FlashModeNode();
  other.deviceId = L"VID_7E3A&PID_0F11";
  ASSERT_TRUE(AddDeviceNode(other));
  EXPECT_EQ(RunProduct(L"-log"), 4);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "No device connected.exit=4");
  for (const std::string& line : lines) EXPECT_THAT(line, Not(HasSubstr("download mode")));
}

}  // namespace
}  // namespace q760::testkit
