#include "module/presence_rule.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace q760
