#include "records/run_result.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <vector>

namespace q760 {
namespace {

RunResult FactoryUpdate() {
  RunResult result;
  result.program = "1.0.0.11";
  result.mode = RunMode::Factory;
  result.exitCode = 0;
  result.exitName = "Completed";
  result.message = "Complete process done, exit= 0 .";
  result.carriedVersion = "81.20.0104.00";
  result.moduleVersionBefore = "81.20.0103.00";
  result.moduleVersionAfter = "81.20.0104.00";
  result.imei = "359071060000011";
  result.moduleFunctionBack = true;
  result.logFolder = "C:\\CorvaneLog";
  result.startedMs = 1797379200000;  // 2026-12-16T00:00:00Z
  result.endedMs = 1797379200000 + 83250;
  return result;
}

TEST(ResultJson, HoldsEveryFieldInOrderWithNullWhereUnknown) {
  const std::string text = ResultJson(FactoryUpdate());
  ASSERT_EQ(text.back(), '\n');
  const auto json = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schema", "program", "mode", "exitCode", "exitName", "outcome", "message",
                                            "carriedVersion", "moduleVersionBefore", "moduleVersionAfter",
                                            "moduleFunctionBack", "imei", "started", "ended", "durationMs", "logFolder",
                                            "startedFromWritableFolder"}));
  EXPECT_EQ(json["schema"], 1);
  EXPECT_EQ(json["program"], "1.0.0.11");
  EXPECT_EQ(json["mode"], "Factory");
  EXPECT_EQ(json["exitCode"], 0);
  EXPECT_EQ(json["exitName"], "Completed");
  EXPECT_EQ(json["outcome"], "success");
  EXPECT_EQ(json["message"], "Complete process done, exit= 0 .");
  EXPECT_EQ(json["moduleVersionAfter"], "81.20.0104.00");
  EXPECT_EQ(json["moduleFunctionBack"], true);
  EXPECT_EQ(json["started"], "2026-12-16T00:00:00Z");
  EXPECT_EQ(json["ended"], "2026-12-16T00:01:23Z");
  EXPECT_EQ(json["durationMs"], 83250);
  EXPECT_EQ(json["logFolder"], "C:\\CorvaneLog");
  EXPECT_EQ(json["startedFromWritableFolder"], false);
  RunResult fromDownloads = FactoryUpdate();
  fromDownloads.startedFromWritableFolder = true;
  EXPECT_EQ(nlohmann::json::parse(ResultJson(fromDownloads))["startedFromWritableFolder"], true);

  // A run that ended before it learnt anything about the module.
  RunResult early;
  early.program = "1.0.0.11";
  early.exitCode = 2;
  early.exitName = "BadCommandLine";
  early.startedMs = early.endedMs = 1797379200000;
  const auto bare = nlohmann::json::parse(ResultJson(early));
  EXPECT_EQ(bare["outcome"], "failure");
  EXPECT_EQ(bare["mode"], "Normal");
  for (const char* key :
       {"message", "carriedVersion", "moduleVersionBefore", "moduleVersionAfter", "moduleFunctionBack", "imei",
        "logFolder"}) {
    EXPECT_TRUE(bare[key].is_null()) << key;
  }
  EXPECT_EQ(bare["durationMs"], 0);

  RunResult notBack = FactoryUpdate();
  notBack.exitCode = 24;
  notBack.exitName = "ModuleFunctionNotBack";
  notBack.moduleFunctionBack = false;
  const auto written = nlohmann::json::parse(ResultJson(notBack));
  EXPECT_EQ(written["moduleFunctionBack"], false);
  EXPECT_EQ(written["outcome"], "failure");
}

TEST(ResultJson, TextIsEscapedAndNeverCut) {
  RunResult result = FactoryUpdate();
  // A log line with a path (backslashes), quotes, a control character, a
  // non-ASCII letter and one byte that is no UTF-8 (a code-page character
  // that was not converted).
  const std::string path = "Cannot write payload file C:\\Users\\J\xC3\xB6rg\\\"x\"\t\x01, exit=8";
  result.message = path;
  result.imei = std::string("35907\xA3\xBA");
  const auto json = nlohmann::json::parse(ResultJson(result));
  EXPECT_EQ(json["message"], path);
  EXPECT_EQ(json["imei"], "35907\xEF\xBF\xBD\xEF\xBF\xBD") << "invalid bytes become U+FFFD";
  EXPECT_EQ(json["exitName"], "Completed") << "the object is whole after the bad field";
}

TEST(UtcTimeText, CivilDatesAcrossLeapYearsAndCenturies) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-5000, "1970-01-01T00:00:00Z"},
      {951782400000, "2000-02-29T00:00:00Z"},
      {951868799999, "2000-02-29T23:59:59Z"},
      {4107542400000, "2100-03-01T00:00:00Z"},  // 2100 is no leap year
      {1797379199000, "2026-12-15T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(UtcTimeText(c.ms), c.text) << c.ms;
}

TEST(RunEvent, IdIsHundredPlusTheCodeAndTypeFollowsTheOutcome) {
  const struct {
    int code;
    uint32_t id;
    RunEventType type;
  } cases[] = {
      {0, 100, RunEventType::Information}, {7, 107, RunEventType::Information},
      {20, 120, RunEventType::Information}, {3, 103, RunEventType::Error},
      {18, 118, RunEventType::Error},       {10, 110, RunEventType::Warning},
      {17, 117, RunEventType::Warning},     {21, 121, RunEventType::Warning},
      {22, 122, RunEventType::Information}, {23, 123, RunEventType::Warning},
      // A failure for the fleet, but the firmware was written: a warning.
      {24, 124, RunEventType::Warning},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunEventId(c.code), c.id) << c.code;
    EXPECT_EQ(RunEventTypeFor(c.code), c.type) << c.code;
  }
}

TEST(RunEvent, OneLineWithTheExitLineModeAndVersions) {
  EXPECT_EQ(RunEventText(FactoryUpdate()),
            "Complete process done, exit= 0 . | mode Factory | carried firmware 81.20.0104.00"
            " | module before 81.20.0103.00 | module after 81.20.0104.00 | program 1.0.0.11");
  RunResult second;
  second.program = "1.0.0.11";
  second.exitCode = 1;
  second.exitName = "AlreadyRunning";
  EXPECT_EQ(RunEventText(second),
            "exit=1 (AlreadyRunning) | mode Normal | carried firmware unknown | module before unknown"
            " | module after unknown | program 1.0.0.11");
}

}  // namespace
}  // namespace q760
