// "Updated" means the module works again: the real program reads the
// simulated module's function (AT+CFUN?, AT+CPIN?) just before the reset and
// after "Verify OK" waits for what it had before, over the serial port and
// through the stand-in Mobile Broadband service. The radio left off for good
// is in tests/e2e/records_e2e_test.cpp, with the records of its 24.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/device_nodes.h"
#include "testkit/e2e_machine.h"
#include "testkit/log_order.h"
#include "testkit/mbn_standin/standin_control.h"
#include "testkit/process_runner.h"
#include "testkit/sim_module_control.h"
#include "testkit/standins/standin_settings.h"
#include "testkit/test_paths.h"

namespace q760::testkit {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kDone = "Complete process done, exit= 0 .";
constexpr const char* kVerified = "Verify OK ! Firmware Updated Successfully !";
constexpr const char* kLevelBefore = "Module function before the reset, AT+CFUN?: +CFUN: 1 (compared after the update)";
constexpr const char* kSimBefore =
    "Module function before the reset, AT+CPIN?: +CPIN: READY (compared after the update)";
constexpr const char* kNotBack = "Module function not back within 60 s, exit=24";
// A whole Factory update with a wait of up to a minute, the emulated 32-bit
// program and a loaded machine included.
constexpr DWORD kRunBoundMs = 420000;

enum class Channel { Serial, Mbim };

// The radio off after the return, on again 40 s later: "Verify OK" comes
// at most some 35 s after the return (the verification's 30 s and the
// identity query; the emulated 32-bit program's progress bar alone may take
// 20), so the run always waits for it, and well within its minute.
constexpr const char* kRadioBackLate = "set cfun-after-flash 0\nset cfun-after-flash-ms 40000\n";

struct Case {
  const char* name;
  std::string settings;  // the simulated module's, beside its defaults
  int exitCode;
  // The line that ends the wait after "Verify OK" (its start, for "back
  // after N s"), how it ends (nullptr: not looked at), and the whole seconds
  // it may say.
  const char* waitLine;
  const char* answers;
  long minSeconds;
  long maxSeconds;
  // How long after the module's return the answer it had before came back
  // (0: at once).
  long heldMs = 0;
};

class ModuleFunctionE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    NoCrashDebugger();
    AddDeviceNode(MakerModuleNode());
  }

  // A failure keeps what it needs: the program's log and the module's account.
  void TearDown() override {
    if (!HasFailure()) return;
    std::printf("--- the program's log:\n%s\n--- the module's account:\n%s\n", ReadFileBytes(AppLogPath()).c_str(),
                module_ ? module_->Trace().c_str() : "(no module)");
  }

  void UseChannel(Channel channel) {
    if (channel == Channel::Serial) {
      AddDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
      return;
    }
    // No "PC UI" port: every question goes through the service, which passes
    // it on to the module.
    ASSERT_TRUE(MbnStandin::Register());
    MbnStandin::Reset();
    MbnStandin::SetPort(L"COM12");
  }

  // A Factory update of a fresh module with `settings`; its exit code.
  int Update(const std::string& settings) {
    ClearProductLogs();
    module_.reset();
    module_ = std::make_unique<SimModule>();
    if (!module_->Start("set reset-silence never\nset flash-return 1000\n" + settings, L"COM12")) return -2;
    standin::SetSetting(L"Q760_SIM_MODULE_DIR", module_->Dir().c_str());
    ChildProcess product;
    if (!product.Start(ProductExe(), L"-ForFactory -log")) return -3;
    return product.Wait(kRunBoundMs);
  }

  // The run just ended against `c`: its code, the wait's line and seconds
  // after "Verify OK", and (on 0) the clean-up after the wait.
  void ExpectRun(const Case& c, int code) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(code, c.exitCode);
    const auto lines = ReadLogMessages(AppLogPath());
    const auto records = ReadTimedLogRecords(AppLogPath());
    long waitEnd = -1;
    std::string waitLine;
    for (const auto& record : records) {
      if (record.message.rfind(c.waitLine, 0) == 0) {
        waitEnd = record.ms;
        waitLine = record.message;
      }
    }
    ASSERT_GE(waitEnd, 0) << "no line starting \"" << c.waitLine << "\"";
    if (c.answers != nullptr) EXPECT_THAT(waitLine, ::testing::EndsWith(c.answers));
    const long verified = LoggedAtMs(records, kVerified);
    ASSERT_GE(verified, 0);
    EXPECT_GE(waitEnd, verified);
    EXPECT_LE(waitEnd - verified, (c.maxSeconds + 8) * 1000) << waitLine;
    const std::string prefix = "Module function back after ";
    if (waitLine.rfind(prefix, 0) == 0) {
      const long seconds = std::stol(waitLine.substr(prefix.size()));
      EXPECT_GE(seconds, c.minSeconds) << waitLine;
      EXPECT_LE(seconds, c.maxSeconds) << waitLine;
    }
    if (c.heldMs > 0) {
      EXPECT_GE(waitEnd - module_->BackAtMs(), c.heldMs - 500) << waitLine;
      EXPECT_THAT(module_->Trace(), HasSubstr("command AT+CFUN? #3")) << "asked again while the radio was off";
    }
    // Back at once: the first question after the return had the answers.
    if (c.exitCode == 0 && c.heldMs == 0 && c.answers != nullptr) {
      EXPECT_THAT(module_->Trace(), HasSubstr("command AT+CFUN? #2"));
      EXPECT_THAT(module_->Trace(), Not(HasSubstr("command AT+CFUN? #3")));
    }
    if (c.exitCode == 0) {
      EXPECT_TRUE(InOrder(lines, {kVerified, waitLine, "Start clear temp files process", kDone}));
      EXPECT_EQ(lines.back(), kDone);
    }
  }

  // The module's account: each question heard before it went into download
  // mode, and again after it came back.
  void ExpectAskedBeforeAndAfter() {
    const std::string trace = module_->Trace();
    const size_t reset = trace.find("download mode");
    const size_t back = trace.find("normal mode, version");
    ASSERT_NE(reset, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    for (const char* question : {"command AT+CFUN? #1", "command AT+CPIN? #1"}) {
      EXPECT_LT(trace.find(question), reset) << question;
    }
    for (const char* question : {"command AT+CFUN? #2", "command AT+CPIN? #2"}) {
      const size_t at = trace.find(question);
      EXPECT_NE(at, std::string::npos) << question;
      EXPECT_GT(at, back) << question;
    }
  }

  std::unique_ptr<SimModule> module_;
};

// Both back at once: the questions before the reset and after the return,
// one line each before, and 0 after the clean-up.
TEST_F(ModuleFunctionE2E, BackAtOnceOverTheSerialPortEndsWithZero) {
  UseChannel(Channel::Serial);
  const Case back{"back at once", "", 0, "Module function back after ", ": +CFUN: 1, +CPIN: READY", 0, 5};
  ExpectRun(back, Update(back.settings));
  ExpectAskedBeforeAndAfter();
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {kLevelBefore, kSimBefore, "Reset Module By Serial Enter!"}));
}

// What may differ after the reset, and what a module that answered nothing
// before is not waited for.
TEST_F(ModuleFunctionE2E, ReturnsThatEndWithZeroOverTheSerialPort) {
  UseChannel(Channel::Serial);
  const Case cases[] = {
      {"radio back 40 s after the return", kRadioBackLate, 0, "Module function back after ",
       ": +CFUN: 1, +CPIN: READY", 2, 41, 40000},
      {"a SIM that asks for its PIN after the reset", "set cpin-after-flash SIM PIN\n", 0,
       "Module function back after ", ": +CFUN: 1, +CPIN: SIM PIN", 0, 5},
      {"neither question answered before", "command AT+CFUN?\nerror\ncommand AT+CPIN?\nsilent\n", 0,
       "Module function: nothing read before the reset to compare", nullptr, 0, 1},
  };
  for (const Case& c : cases) {
    ExpectRun(c, Update(c.settings));
    if (HasFailure()) return;  // the log and the account of this run are kept
  }
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(lines, Contains("Module function before the reset, AT+CFUN?: ERROR (not compared)"));
  EXPECT_THAT(lines, Contains("Module function before the reset, AT+CPIN?: no answer (not compared)"));
  // Not asked again after "Verify OK".
  EXPECT_THAT(module_->Trace(), Not(HasSubstr("command AT+CFUN? #2")));
}

// The same through the Mobile Broadband service: the questions reach the
// module before the reset and after its return, and the wait follows them.
TEST_F(ModuleFunctionE2E, ReturnsThroughTheMobileBroadbandServiceEndWithZero) {
  UseChannel(Channel::Mbim);
  const Case cases[] = {
      {"a SIM that asks for its PIN after the reset", "set cpin-after-flash SIM PIN\n", 0,
       "Module function back after ", ": +CFUN: 1, +CPIN: SIM PIN", 0, 5},
      {"radio back 40 s after the return", kRadioBackLate, 0, "Module function back after ",
       ": +CFUN: 1, +CPIN: READY", 2, 41, 40000},
  };
  for (const Case& c : cases) {
    ExpectRun(c, Update(c.settings));
    if (HasFailure()) return;
    ExpectAskedBeforeAndAfter();
    EXPECT_TRUE(InOrder(ReadLogMessages(AppLogPath()), {kLevelBefore, kSimBefore, "ResetModuleByMbim Enter!"}));
  }
  EXPECT_THAT(MbnStandin::Commands(), Contains(std::string("AT+CFUN?", 9)));
  EXPECT_THAT(MbnStandin::Commands(), Contains(std::string("AT+CPIN?", 9)));
}

// A SIM no longer seen after the flash: the firmware is written and
// verified, the module does not work as before; 24 about a minute after
// "Verify OK", the journal entry closed.
TEST_F(ModuleFunctionE2E, SimNoLongerSeenThroughTheMobileBroadbandServiceEndsWith24) {
  UseChannel(Channel::Mbim);
  const Case gone{"SIM no longer seen", "set cpin-after-flash none\n", 24, kNotBack, nullptr, 60, 60};
  ExpectRun(gone, Update(gone.settings));
  const auto records = ReadTimedLogRecords(AppLogPath());
  EXPECT_GE(LoggedAtMs(records, kNotBack) - LoggedAtMs(records, kVerified), 59000);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {kVerified, "Module function not back: AT+CFUN?: +CFUN: 1, AT+CPIN?: +CME ERROR: 10",
                              kNotBack}));
  EXPECT_THAT(lines, Contains(HasSubstr("Journal entry cleared, the module answers in normal mode")));
  EXPECT_EQ(lines.back(), kNotBack);
}

}  // namespace
}  // namespace q760::testkit
