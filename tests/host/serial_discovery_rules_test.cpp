#include <gtest/gtest.h>

#include "module/discovery_rules.h"
#include "module/serial_queries.h"

namespace q760 {
namespace {

TEST(DiscoveryRules, RecognisesTheBrandedModuleInAnyLetterCase) {
  EXPECT_TRUE(IsCustomerModuleInstance(L"USB\\VID_6B1D&PID_4A72&MI_02\\6&1B4E07D2&0&0002"));
  EXPECT_TRUE(IsCustomerModuleInstance(L"usb\\vid_6b1d&pid_4b72&mi_02\\6&1b4e07d2&0&0002"));
  EXPECT_TRUE(IsCustomerModuleInstance(L"VID_6B1D&PID_4A72"));  // a match at position 0 counts
  EXPECT_FALSE(IsCustomerModuleInstance(L"USB\\VID_7E3A&PID_0002\\5&2F6C91A&0&3"));
  EXPECT_FALSE(IsCustomerModuleInstance(L"USB\\VID_6B1D&PID_4C72&MI_02\\x"));
  EXPECT_TRUE(IsAtPortFriendlyName(L"Corvane Mobile Connect - PC UI Interface (COM5)"));
  EXPECT_FALSE(IsAtPortFriendlyName(L"Corvane Mobile Connect - pc ui Interface (COM5)"));
}

TEST(DiscoveryRules, PortNameIsBetweenFirstOpenAndLastCloseParenthesis) {
  const struct {
    const wchar_t* friendlyName;
    const wchar_t* port;
  } cases[] = {
      {L"Corvane PC UI Interface (COM5)", L"COM5"},
      {L"PC UI (COM12)", L"COM12"},
      {L"PC UI (x) (COM7)", L"x) (COM7"},
      {L"PC UI Interface COM7", L""},
      {L"PC UI Interface (COM7", L""},
      {L"PC UI Interface COM7)", L""},
      {L"PC UI )COM7(", L""},
      {L"PC UI ()", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(PortNameFromFriendlyName(c.friendlyName), c.port) << c.friendlyName;
}

TEST(DiscoveryRules, DevicePathUsesTheLongFormFromCom10On) {
  EXPECT_EQ(ComDevicePath(L"COM9"), L"COM9");
  EXPECT_EQ(ComDevicePath(L"COM10"), L"\\\\.\\COM10");
  EXPECT_EQ(ComDevicePath(L"COM255"), L"\\\\.\\COM255");
  EXPECT_EQ(ComDevicePath(L""), L"");
  EXPECT_EQ(ComDevicePath(L"COM12345678"), L"\\\\.\\COM12345678");  // 15 characters
  EXPECT_EQ(ComDevicePath(L"COM123456789"), L"");                   // would be 16
}

TEST(SerialQueries, CommandsCarryTheirExactBytes) {
  EXPECT_EQ(SerialModelCommand(), std::string("AT+GMM\r\n\0", 9));
  EXPECT_EQ(SerialImeiCommand(), std::string("AT+CGSN?\r\n\0", 11));
  EXPECT_EQ(SerialVersionCommand(L"Q760"), std::string("ATi8?\r\n\0\0\0\0\0\0\0", 14));
  EXPECT_EQ(SerialVersionCommand(L""), std::string("ATi8?\r\n\0\0\0\0\0\0\0", 14));
  EXPECT_EQ(SerialVersionCommand(L"XT290-GL"), std::string("AT+gtpkgver\r\n\0", 14));
  EXPECT_EQ(SerialVersionCommand(L"t290"), std::string("ATi8?\r\n\0\0\0\0\0\0\0", 14));
}

TEST(SerialQueries, ReplyTextEndsAtTheCountOrTheFirstZeroByte) {
  const char full[4] = {'O', 'K', '\r', '\n'};  // no terminator anywhere
  EXPECT_EQ(ReplyText(full, 4), "OK\r\n");
  EXPECT_EQ(ReplyText(full, 2), "OK");
  const char withZero[5] = {'A', '\0', 'B', 'C', 'D'};
  EXPECT_EQ(ReplyText(withZero, 5), "A");
  EXPECT_EQ(ReplyText(full, 0), "");
  EXPECT_EQ(ReplyText(nullptr, 3), "");
}

}  // namespace
}  // namespace q760
