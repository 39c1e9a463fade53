#include "module/presence_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace q760 {
namespace {

TEST(PresenceRule, MakerIdAnywhereInAnyCase) {
  EXPECT_TRUE(IsMakerModuleInstance(L"USB\\VID_7E3A&PID_0002\\5&2F6C91A&0&3"));
  EXPECT_TRUE(IsMakerModuleInstance(L"usb\\vid_7e3a&pid_0002&mi_00\\6&1&0&0"));
  EXPECT_TRUE(IsMakerModuleInstance(L"VID_7E3A&PID_0002"));
  EXPECT_FALSE(IsMakerModuleInstance(L"USB\\VID_7E3A&PID_0003\\5&1"));
  EXPECT_FALSE(IsMakerModuleInstance(L"USB\\VID_6B1D&PID_4A72\\5&1"));  // customer-branded: not this test
  EXPECT_FALSE(IsMakerModuleInstance(L"USB\\VID_7E3A&PID_000"));
  EXPECT_FALSE(IsMakerModuleInstance(L""));
}

TEST(PresenceRule, HardwareIdsWholeInAnyCaseFirstWantedWins) {
  const std::vector<std::wstring> wanted = {L"USB\\VID_7E3A&PID_0F10", L"usb\\vid_7e3a&pid_0f11"};
  const std::wstring flashInstance = L"USB\\VID_7E3A&PID_0F10\\5&2F6C91A&0&3";
  struct Case {
    std::wstring instanceId;
    std::vector<std::wstring> hardwareIds;
    std::optional<size_t> match;
  };
  const Case cases[] = {
      {flashInstance, {L"USB\\VID_7E3A&PID_0F10&REV_0100", L"USB\\VID_7E3A&PID_0F10"}, 0},
      {L"ROOT\\X\\0", {L"usb\\VID_7e3a&PID_0f11"}, 1},
      {L"USB\\VID_7E3A&PID_0F11\\1", {L"USB\\VID_7E3A&PID_0F10"}, 0},  // the list's order decides
      {flashInstance, {}, 0},                                          // no IDs read: the instance's device part
      {L"usb\\vid_7e3a&pid_0f10\\7&1", {}, 0},
      {L"USB\\VID_7E3A&PID_0F101\\1", {L"USB\\VID_7E3A&PID_0F101"}, std::nullopt},
      {L"USB\\VID_7E3A&PID_0F10&MI_00\\1", {L"USB\\VID_7E3A&PID_0F10&REV_0100&MI_00"}, std::nullopt},
      {L"USB\\VID_7E3A&PID_0002\\5&2F6C91A&0&3", {L"USB\\VID_7E3A&PID_0002"}, std::nullopt},
      {L"USB\\VID_7E3A&PID_0F10", {}, std::nullopt},  // no instance part: nothing to take from it
      {L"\\USB", {}, std::nullopt},
      {L"", {L""}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchingHardwareId(c.instanceId, c.hardwareIds, wanted), c.match) << c.instanceId;
  EXPECT_EQ(MatchingHardwareId(flashInstance, {}, {}), std::nullopt);
  EXPECT_EQ(MatchingHardwareId(flashInstance, {L""}, {L"", L"USB\\VID_7E3A&PID_0F10"}), 1u);
}

}  // namespace
}  // namespace q760
