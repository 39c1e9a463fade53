#include "firmware/version_rule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace q760 {
namespace {

using ::testing::ElementsAreArray;

const std::string kStart = "Check if fls is newer than device fw.";
const std::string kByThird = " The fw can be upgraded to device (the 3th segment valid)!";
const std::string kByFourthFront = "The fw can be upgraded to device (the 4th-front segment valid)!";
const std::string kByFourthEnd = "The fw can be upgraded to device (the 4th-end segment valid)!";
const std::string kTrue = "IsFWNewerThanInDevice return true!";
const std::string kFalse = "IsFWNewerThanInDevice return false!";

std::string Mismatch(const std::string& device, const std::string& carried) {
  return "This fw is not match with the module.(the front 2segment are different.DeviceCode=" +
         device + ",FwCode=" + carried + ")!";
}

struct NewerCase {
  const wchar_t* device;
  const wchar_t* carried;
  bool newer;
  std::vector<std::string> log;
};

TEST(FwVersionRule, DecidesAndLogsLikeTheRule) {
  const NewerCase cases[] = {
      // Usual four-segment versions.
      {L"AB12.01.0103.05", L"AB12.01.0104.00", true, {kStart, kByThird, kTrue}},
      {L"AB12.01.0104.00", L"AB12.01.0103.09", false, {kStart, kFalse}},
      {L"AB12.01.00FF.07", L"AB12.01.0100.01", true, {kStart, kByThird, kTrue}},  // hex, not text
      {L"AB12.01.0103.09", L"AB12.01.0103.0A", true, {kStart, kByFourthFront, kTrue}},
      {L"AB12.01.0103.05_NAND", L"ab12.01.0103.06", true, {kStart, kByFourthFront, kTrue}},
      {L"AB12.01.0103.05_T02", L"AB12.01.0103.05_T03", true, {kStart, kByFourthEnd, kTrue}},
      {L"AB12.01.0103.05_T02", L"AB12.01.0103.05", false, {kStart, kFalse}},
      {L"AB12.01.0103.05", L"AB12.01.0103.05_NAND", false, {kStart, kFalse}},
      {L"AB12.01.0103.05", L"AB12.02.0104.00", false, {kStart, Mismatch("AB12.01", "AB12.02")}},
      // Equal versions are not newer.
      {L"AB12.01.0103.05_T02", L"AB12.01.0103.05_T02", false, {kStart, kFalse}},
      // Fronts differing only in ASCII case are one line.
      {L"aB12.Xy.0103.05", L"Ab12.xY.0103.06", true, {kStart, kByFourthFront, kTrue}},
      // No leading hex digits reads as 0.
      {L"AB12.01.V1.05", L"AB12.01.1.00", true, {kStart, kByThird, kTrue}},
      // A greater fourth-front wins whatever the device's fourth-end is.
      {L"AB12.01.0103.05_T09", L"AB12.01.0103.06", true, {kStart, kByFourthFront, kTrue}},
      // The third segment decides alone when it differs.
      {L"AB12.01.0104.00_T09", L"AB12.01.0103.FF_TFF", false, {kStart, kFalse}},
      // "_T" is searched after "_NAND" is dropped, and "_T" after "_NAND" goes with it.
      {L"AB12.01.0103.05_T02_NAND", L"AB12.01.0103.05_T03_NAND", true,
       {kStart, kByFourthEnd, kTrue}},
      {L"AB12.01.0103.05_NAND_T02", L"AB12.01.0103.05_T01", true, {kStart, kByFourthEnd, kTrue}},
      // A lower-case tail is not stripped; the reading stops at its underscore.
      {L"AB12.01.0103.05_nand", L"AB12.01.0103.05", false, {kStart, kFalse}},
      {L"AB12.01.0103.05", L"AB12.01.0103.06_nand", true, {kStart, kByFourthFront, kTrue}},
      // Missing separators: no "." at all, and a single ".".
      {L"0105", L"0106", true, {kStart, kByFourthFront, kTrue}},
      {L"0103.05", L"0104.00", true, {kStart, kByThird, kTrue}},
      {L"", L"", false, {kStart, kFalse}},
      {L"", L"AB12.01.0103.05", false, {kStart, Mismatch("", "AB12.01")}},
      // Fronts of more than two segments.
      {L"X.AB12.01.0103.05", L"x.ab12.01.0104.05", true, {kStart, kByThird, kTrue}},
      // Signed 32-bit: both clamp to INT32_MAX and tie; a negative reads smaller.
      {L"AB12.01.80000000.05", L"AB12.01.7FFFFFFF.06", true, {kStart, kByFourthFront, kTrue}},
      {L"AB12.01.-1.05", L"AB12.01.0.00", true, {kStart, kByThird, kTrue}},
      // Non-ASCII text in a front is logged as '?'.
      {L"AB\u00e9\u4e2d.01.0103.05", L"AB12.01.0103.05", false,
       {kStart, Mismatch("AB??.01", "AB12.01")}},
  };

  for (const NewerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "device=" << NarrowForLog(c.device)
                                    << " carried=" << NarrowForLog(c.carried));
    std::vector<std::string> log;
    const bool newer = IsFwNewer(c.device, c.carried,
                                 [&log](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(newer, c.newer);
    EXPECT_THAT(log, ElementsAreArray(c.log));
    EXPECT_EQ(IsFwNewer(c.device, c.carried, nullptr), c.newer);
  }
}

TEST(FwVersionRule, ReadsHexLikeWcstol) {
  const struct {
    const wchar_t* text;
    int32_t value;
  } cases[] = {
      {L"", 0},
      {L"0103", 0x103},
      {L"00fF", 0xFF},
      {L" \t\n\v\f\r1f", 0x1F},
      {L"+a", 10},
      {L"-a", -10},
      {L" -0x10", -16},
      {L"0x1F", 0x1F},
      {L"0X1f", 0x1F},
      {L"0x", 0},    // "0" read, stops at "x"
      {L"0xg1", 0},
      {L"0x-1", 0},
      {L"0xx1", 0},
      {L"x1", 0},
      {L"- 5", 0},   // no white space after the sign
      {L"+-1", 0},
      {L"V1", 0},
      {L"12_T3", 0x12},
      {L"7FFFFFFF", INT32_MAX},
      {L"80000000", INT32_MAX},
      {L"FFFFFFFFFFFFFFFFFFFF", INT32_MAX},
      {L"-7FFFFFFF", -INT32_MAX},
      {L"-80000000", INT32_MIN},
      {L"-80000001", INT32_MIN},
      {L"-FFFFFFFFFFFFFFFFFFFF", INT32_MIN},
      {L"000000000000000000000001", 1},
      {L"\U00010031", 0},  // not '1' however wide wchar_t is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadHex32(c.text), c.value) << NarrowForLog(c.text);
  }
}

TEST(FwVersionRule, ModuleValidityIsCaseSensitiveSubstring) {
  const struct {
    const wchar_t* id;
    bool valid;
    const char* log;
  } cases[] = {
      {L"Q760", true, "Check this module(Q760) validity ,return true"},
      {L"Velomar Q760-EU", true, "Check this module(Velomar Q760-EU) validity ,return true"},
      {L"q760", false, "Check this module(q760) validity ,return false"},
      {L"T290", false, "Check this module(T290) validity ,return false"},
      {L"", false, "Check this module() validity ,return false"},
      {L"\u00c4Q760", true, "Check this module(?Q760) validity ,return true"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    EXPECT_EQ(IsModuleValid(c.id), c.valid) << NarrowForLog(c.id);
    EXPECT_EQ(IsModuleValid(c.id, [&log](const std::string& line) { log.push_back(line); }),
              c.valid);
    EXPECT_THAT(log, ElementsAreArray({std::string(c.log)}));
  }
}

}  // namespace
}  // namespace q760
