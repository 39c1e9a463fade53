// The flash driver check against INFs planted in the prefix's INF folder as
// Windows keeps them for installed drivers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/run/update_flow.h"
#include "flashing/flash_driver.h"
#include "support/app_log.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

std::wstring InfFolder() {
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\inf\\";
}
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::wstring Fixture(const char* name) { return testkit::FromUnixPath(std::string(Q760_INF_FIXTURES_DIR "/") + name); }
std::wstring PackageInf() { return testkit::FromUnixPath(Q760_DRIVER_PACKAGE_DIR "/FlashUSB.inf"); }

const char kPackageFound[] = "Find driver:IMC_FLASH,NTamd64,NTx86, Version:03/14/2024,2.1.7.0";
const char kNewerFound[] = "Find driver:IMC_FLASH,NTamd64,NTx86, Version:11/02/2025,3.0.1.0";

class FlashDriverCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    AppLog::Instance().SetPath("C:\\q760_driver_check\\log.txt");
    AppLog::Instance().Enable(true);
  }
  void SetUp() override { mark_ = testkit::ReadLogMessages(kLog).size(); }
  void TearDown() override { RemovePlanted(); }
  // Starts afresh: nothing planted, the log read from here.
  void RemovePlanted() {
    for (const auto& path : planted_) ::DeleteFileW(path.c_str());
    planted_.clear();
    mark_ = testkit::ReadLogMessages(kLog).size();
  }
  // Puts `source` into the INF folder as oem<number>.inf.
  void Plant(const std::wstring& source, int number) {
    const std::wstring target = InfFolder() + L"oem" + std::to_wstring(number) + L".inf";
    ASSERT_TRUE(::CopyFileW(source.c_str(), target.c_str(), FALSE)) << Narrow(source);
    planted_.push_back(target);
  }
  // Other classes, other makers, the mark on a later line, no [Manufacturer]:
  // none of them is the flash driver. Numbers with gaps.
  void PlantForeignInfs() {
    Plant(Fixture("net_with_flash_mark.inf"), 1);
    Plant(Fixture("usb_other_maker.inf"), 4);
    Plant(Fixture("usb_mark_on_second_line.inf"), 17);
    Plant(Fixture("usb_without_manufacturer.inf"), 120);
  }
  std::vector<std::string> NewLines() const {
    auto lines = testkit::ReadLogMessages(kLog);
    return std::vector<std::string>(lines.begin() + static_cast<long>(mark_), lines.end());
  }
  static std::string OemPrefixLine() { return "System oem Path = " + Narrow(InfFolder()) + "oem"; }

  static constexpr const wchar_t* kLog = L"C:\\q760_driver_check\\log.txt";
  size_t mark_ = 0;
  std::vector<std::wstring> planted_;
};

TEST_F(FlashDriverCheck, FirstFlashDriverByNumberIsFoundAmongForeignInfs) {
  // (planted numbers, expected find line, expected path): the driver at 250
  // behind gaps; above 299; two drivers, where 250 comes before 1000 although
  // "oem1000" sorts first by name.
  const struct {
    std::vector<std::pair<std::wstring, int>> drivers;
    std::string found;
    int foundNumber;
  } cases[] = {
      {{{PackageInf(), 250}}, kPackageFound, 250},
      {{{Fixture("flash_driver_newer.inf"), 312}}, kNewerFound, 312},
      {{{Fixture("flash_driver_newer.inf"), 1000}, {PackageInf(), 250}}, kPackageFound, 250},
  };
  for (const auto& c : cases) {
    RemovePlanted();
    PlantForeignInfs();
    for (const auto& [source, number] : c.drivers) Plant(source, number);

    UpdateFlow flow;
    EXPECT_TRUE(flow.CheckFlashUsbDriver()) << c.foundNumber;
    EXPECT_TRUE(flow.Run().FlashDriverPreinstalled);
    const std::string path = Narrow(InfFolder()) + "oem" + std::to_string(c.foundNumber) + ".inf";
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"To check flashusb driver ", OemPrefixLine(),
                                                     c.found + ", InfName:" + path}));
  }
}

TEST_F(FlashDriverCheck, OnlyForeignInfsMeanNoDriverAndClearThePreinstalledFlag) {
  PlantForeignInfs();
  UpdateFlow flow;
  FlashDriver driver;
  flow.Run().FlashDriverPreinstalled = true;  // left from an earlier check
  EXPECT_FALSE(flow.CheckFlashUsbDriver());
  EXPECT_FALSE(flow.Run().FlashDriverPreinstalled);
  EXPECT_FALSE(driver.FindFlashUsbDriver());
  EXPECT_EQ(NewLines(), (std::vector<std::string>{"To check flashusb driver ", OemPrefixLine(),
                                                   "No FlashUSB driver installed!", OemPrefixLine()}));
}

TEST_F(FlashDriverCheck, PollingScanFindsTheDriverWithoutTouchingTheFlag) {
  PlantForeignInfs();
  Plant(Fixture("flash_driver_newer.inf"), 305);
  UpdateFlow flow;
  FlashDriver driver;
  EXPECT_TRUE(driver.FindFlashUsbDriver());
  EXPECT_FALSE(flow.Run().FlashDriverPreinstalled);
  EXPECT_EQ(NewLines(), (std::vector<std::string>{OemPrefixLine(), kNewerFound}));
}

}  // namespace
}  // namespace q760
