#include "flashing/driver_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace q760 {
namespace {

TEST(InstalledInfs, OnlyOemNumberNamesInNumericOrderWithoutUpperBound) {
  const std::vector<std::wstring> listed = {
      L"oem1000.inf", L"usbport.inf", L"OEM7.INF", L"oem250.inf", L"oem.inf",     L"oem12.pnf",
      L"oem3a.inf",   L"oemx.inf",    L"oem300.inf", L"oem-4.inf", L"oem 5.inf",  L"oem2.inf.bak",
      L"xoem6.inf",   L"oem1.inf",    L"oem4294967296.inf"};
  const std::vector<std::wstring> expected = {L"oem1.inf", L"OEM7.INF", L"oem250.inf", L"oem300.inf", L"oem1000.inf"};
  EXPECT_EQ(OemInfScanOrder(listed), expected);
  EXPECT_EQ(OemInfNumber(L"oem999999999.inf"), 999999999ul);
  EXPECT_EQ(OemInfNumber(L"Oem42.Inf"), 42ul);
  EXPECT_EQ(OemInfScanOrder({}), std::vector<std::wstring>{});
}

TEST(InstalledInfs, FolderFromTheWindowsDirectory) {
  EXPECT_EQ(InstalledInfFolder(L"C:\\WINDOWS"), L"C:\\WINDOWS\\inf\\");
  EXPECT_EQ(InstalledInfFolder(L"D:\\"), L"D:\\inf\\");
  EXPECT_EQ(InstalledInfFolder(L""), L"C:\\windows\\inf\\");
}

TEST(InstalledInfs, UsbClassByNameOrElseByGuid) {
  const std::wstring usbGuid = L"{36FC9E60-C465-11CF-8056-444553540000}";
  EXPECT_TRUE(IsUsbClassInf(L"USB", usbGuid));
  EXPECT_TRUE(IsUsbClassInf(L"usb", L""));
  EXPECT_TRUE(IsUsbClassInf(L"", L"{36fc9e60-c465-11cf-8056-444553540000}"));
  // The name decides when there is one, even against the GUID.
  EXPECT_FALSE(IsUsbClassInf(L"Net", usbGuid));
  EXPECT_FALSE(IsUsbClassInf(L"USBDevice", usbGuid));
  EXPECT_FALSE(IsUsbClassInf(L"", L"{4D36E972-E325-11CE-BFC1-08002BE10318}"));
  EXPECT_FALSE(IsUsbClassInf(L"", L""));
}

TEST(FlashDriverMark, ContainedCaseSensitivelyInTheManufacturerLine) {
  EXPECT_TRUE(IsFlashDriverManufacturer(L"IMC_FLASH"));
  EXPECT_TRUE(IsFlashDriverManufacturer(L"Models_IMC_FLASH,NTamd64"));
  EXPECT_FALSE(IsFlashDriverManufacturer(L"imc_flash"));
  EXPECT_FALSE(IsFlashDriverManufacturer(L"IMC FLASH"));
  EXPECT_FALSE(IsFlashDriverManufacturer(L""));
}

TEST(DriverInstallerParameters, InstallFixedAndRemovalNamesTheInfQuotedOnlyWithABlank) {
  EXPECT_EQ(DriverInstallParameters(), L" /F /sw /se");
  EXPECT_EQ(DriverRemovalParameters(L"C:\\Users\\ann\\AppData\\Local\\Temp\\vmrDrivertemp\\"),
            L" /U C:\\Users\\ann\\AppData\\Local\\Temp\\vmrDrivertemp\\FlashUSB.inf /d /sw /se");
  EXPECT_EQ(DriverRemovalParameters(L"C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\vmrDrivertemp\\"),
            L" /U \"C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\vmrDrivertemp\\FlashUSB.inf\" /d /sw /se");
}

TEST(DriverInstallerExit, SuccessRefusalAndEverythingElse) {
  EXPECT_EQ(ClassifyInstallerExit(256), InstallerExit::Installed);
  EXPECT_EQ(ClassifyInstallerExit(1223), InstallerExit::UserAborted);
  for (unsigned long other : {0ul, 1ul, 257ul, 0x80000000ul, 0xFFFFFFFFul}) {
    EXPECT_EQ(ClassifyInstallerExit(other), InstallerExit::Other) << other;
  }
}

TEST(DriverWait, FiftyWholeSecondsStillPollAndTheFiftyFirstEndsIt) {
  EXPECT_FALSE(DriverWaitOver(0, 0));
  EXPECT_FALSE(DriverWaitOver(50, 50999));
  EXPECT_TRUE(DriverWaitOver(51, 50001));  // started late in a second
  EXPECT_TRUE(DriverWaitOver(600, 600000));
  EXPECT_FALSE(DriverWaitOver(2, 2500, 2));
  EXPECT_TRUE(DriverWaitOver(3, 2500, 2));
}

TEST(DriverWait, ClockSetBackCannotHoldThePollBeyondTheLongestTheRuleTakes) {
  EXPECT_FALSE(DriverWaitOver(-3600, 51999));
  EXPECT_FALSE(DriverWaitOver(50, 52000));
  EXPECT_TRUE(DriverWaitOver(-3600, 52001));
  EXPECT_TRUE(DriverWaitOver(5, 52001));
  EXPECT_TRUE(DriverWaitOver(-1, 3001, 1));
}

}  // namespace
}  // namespace q760
