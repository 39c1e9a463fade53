// The deployment guide's table of waits against the bounds in the code, and
// the longest run of each mode it states against the table's own sum.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "doc_text.h"
#include "flashing/driver_rules.h"
#include "flashing/verify_schedule.h"
#include "module/function_rule.h"
#include "support/directory_walk.h"
#include "support/service_rules.h"
#include "support/waits.h"

namespace q760 {
namespace {

// Each row of the table by its first cell, with the bound the code gives it.
// A wait made of several (an AT exchange, a tool and its end) is the sum of
// its parts' bounds.
const std::map<std::string, uint64_t>& BoundsInTheCode() {
  static const std::map<std::string, uint64_t> bounds = {
      {"Service mode's pause before the window", kServiceModeStartPauseMs},
      {"A file of the work folder still held by another process when the folder is removed (at the start, and at "
       "the end of a verified update or of a check)",
       kInUseWaitMs},
      {"The work folder made after it was found missing", kWorkFolderMakePauseMs},
      {"The container tool reading the carried firmware, and its end once it is ended",
       kFlsToolWaitMs + kFlsToolEndWaitMs},
      {"Test mode: the carried firmware's identity, after the module query", kFlsInfoWaitMs},
      {"An AT exchange over the COM port at start-up (the probe, then model, version and IMEI)",
       uint64_t{kSerialLongestCommandBytes} * kSerialByteWriteWaitMs + kSerialCancelWaitMs + kProbeSettleMs +
           kSerialReadWaitMs + kSerialReadCancelWaitMs},
      {"An AT exchange over the Mobile Broadband service at start-up (5 warm-up tries, model, 6 version tries, IMEI)",
       3 * kMbimAnswerWaitMs + kQuerySettleMs},
      {"A call into the Mobile Broadband service that does not return, at start-up (after one, that channel "
       "opening or check makes no further call)",
       kMbnCallLimitMs},
      {"Mobile Broadband: the pause after a failed warm-up try", kMbimWarmUpRetryMs},
      {"Mobile Broadband: the pause after a version try without an answer", kMbimVersionRetryMs},
      {"Mobile Broadband: the pause before the reset's or a connection check's command", kMbimCommandPauseMs},
      {"The driver installer, at the installation", kDriverInstallerLimitMs},
      {"A driver installer ended past its bound, until it is gone", kInstallerEndWaitMs},
      // Whole seconds of the clock, starting late in a second; the steady
      // clock's cap is the same (driver_rules.h).
      {"Windows listing the flash driver after the installer (50 whole seconds of the clock)",
       (uint64_t{kDriverWaitLimitSeconds} + 2) * 1000},
      {"The flash tool in all (noticed at its next output)", kToolRunLimitMs},
      {"The flash tool silent", kToolSilenceLimitMs},
      {"The flash tool's last output once it has ended", kToolLastOutputWaitMs},
      {"A step of the progress bar's animations", kProgressAnimationStepMs},
      {"The module's return after the flash (one check a second from the third on)", VerifySchedule::kLimitMs},
      {"An AT exchange over the COM port at the verification (the probe under way at the end of the 30 s, then "
       "model, version and IMEI)",
       uint64_t{kSerialLongestCommandBytes} * kSerialByteWriteWaitMs + kSerialCancelWaitMs + kProbeSettleMs +
           kSerialReadWaitMs + kSerialReadCancelWaitMs},
      {"An AT exchange over the Mobile Broadband service at the verification (5 warm-up tries, the core-dump "
       "switch, model, 6 version tries, IMEI)",
       3 * kMbimAnswerWaitMs + kQuerySettleMs},
      {"A call into the Mobile Broadband service that does not return, at the reset and the verification",
       kMbnCallLimitMs},
      {"The module's function back after \"Verify OK\" (AT+CFUN? and AT+CPIN? once a second)",
       uint64_t{kFunctionWaitLimitSeconds} * 1000},
      {"An AT exchange over the COM port for the module's function (AT+CFUN? and AT+CPIN?: before the reset, and "
       "the question under way at the end of the minute)",
       uint64_t{kSerialLongestCommandBytes} * kSerialByteWriteWaitMs + kSerialCancelWaitMs + kProbeSettleMs +
           kSerialReadWaitMs + kSerialReadCancelWaitMs},
      {"An AT exchange over the Mobile Broadband service for the module's function (the same)",
       3 * kMbimAnswerWaitMs + kQuerySettleMs},
      {"A call into the Mobile Broadband service that does not return, for the module's function", kMbnCallLimitMs},
      {"A failure shown in the window before the exit (Test mode's start-up failures, exits 14 to 19 and 24)",
       kFailurePauseMs},
      {"The driver installer, at the removal", kDriverInstallerLimitMs},
      {"The pause after the driver's removal", kAfterDriverRemovalMs},
      {"The pause after the work folder's removal", kAfterFolderRemovalMs},
      {"The companion service's stop: first its dependents, then the service itself, each", kServiceStopLimitMs},
      {"The pause after ending the companion service's process", kServiceKillPauseMs},
      {"The companion service's executable deleted again", kServiceExeDeleteRetryMs},
      {"The result file's rename, while a reader holds the old one", kResultRenamePauseMs},
  };
  return bounds;
}

const std::string kSection = "## How long a run may take";
const std::set<std::string> kModes = {"Normal", "Test", "Factory", "PKNU", "Service", "Check"};

// "15 s", "200 ms", "20.7 s", "3 min", "2 min 31.4 s" -> milliseconds; -1
// for anything else.
int64_t Milliseconds(const std::string& text) {
  static const std::regex form(R"(^(?:(\d+) min)? ?(?:(\d+(?:\.\d+)?) (s|ms))?$)");
  std::smatch match;
  if (text.empty() || !std::regex_match(text, match, form)) return -1;
  double ms = match[1].matched ? std::stod(match[1]) * 60000 : 0;
  if (match[2].matched) ms += std::stod(match[2]) * (match[3] == "s" ? 1000 : 1);
  return static_cast<int64_t>(ms + 0.5);
}

bool ComesIn(const std::string& modes, const std::string& mode) {
  if (modes == "all") return true;
  if (modes == "all but Check") return mode != "Check";
  std::istringstream list(modes);
  for (std::string item; std::getline(list, item, ',');) {
    if (item.find_first_not_of(' ') != std::string::npos && item.substr(item.find_first_not_of(' ')) == mode) {
      return true;
    }
  }
  return false;
}

TEST(WaitsTable, EveryWaitOfTheGuideHasTheBoundOfTheCodeAndNoneIsMissing) {
  const auto rows = TableRows(DocSection(ReadDoc("DEPLOYMENT.md"), kSection), "Wait");
  ASSERT_FALSE(rows.empty()) << "no table of waits under \"" << kSection << "\"";
  std::set<std::string> documented;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u) << row[0];
    documented.insert(row[0]);
    const auto bound = BoundsInTheCode().find(row[0]);
    if (bound == BoundsInTheCode().end()) {
      ADD_FAILURE() << "a wait the code does not name: " << row[0];
      continue;
    }
    EXPECT_EQ(Milliseconds(row[1]), static_cast<int64_t>(bound->second)) << row[0] << ": " << row[1];
    EXPECT_GT(std::stoi(row[2]), 0) << row[0];
    bool someMode = false;
    for (const std::string& mode : kModes) someMode = someMode || ComesIn(row[3], mode);
    EXPECT_TRUE(someMode) << row[0] << ": modes \"" << row[3] << "\"";
  }
  for (const auto& [name, bound] : BoundsInTheCode()) {
    EXPECT_EQ(documented.count(name), 1u) << "not in the guide's table: " << name;
  }
}

TEST(WaitsTable, TheLongestRunOfEachModeIsTheTablesSumAndUnderAnHour) {
  const std::string section = DocSection(ReadDoc("DEPLOYMENT.md"), kSection);
  std::map<std::string, int64_t> sum;
  for (const auto& row : TableRows(section, "Wait")) {
    for (const std::string& mode : kModes) {
      if (row.size() == 4 && ComesIn(row[3], mode)) sum[mode] += Milliseconds(row[1]) * std::stoi(row[2]);
    }
  }
  const auto longest = TableRows(section, "Mode");
  ASSERT_EQ(longest.size(), kModes.size());
  for (const auto& row : longest) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(kModes.count(row[0]), 1u) << row[0];
    EXPECT_EQ(Milliseconds(row[1]), sum[row[0]]) << row[0] << ": " << row[1];
    EXPECT_LT(sum[row[0]], 60 * 60 * 1000) << row[0];
  }
}

}  // namespace
}  // namespace q760
