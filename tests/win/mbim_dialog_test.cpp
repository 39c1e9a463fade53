// The module link's MBIM work against the stand-in Mobile Broadband service: the
// identity query, the reset over both channels and the connection choice;
// and the channel's time-outs, which cost 3000 ms per wait.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "module/connection_kind.h"
#include "module/mbim_control.h"
#include "module/mbim_library.h"
#include "module/module_link.h"
#include "support/app_log.h"
#include "testkit/mbn_standin/standin_control.h"
#include "testkit/mbn_standin/standin_settings.h"
#include "testkit/sim_module_control.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testkit::MbnStandin;

template <size_t N>
std::string WithZero(const char (&text)[N]) {
  return std::string(text, N);
}

std::vector<std::string> AppLogMessages() {
  auto lines = testkit::ReadLogMessages(testkit::AppLogPath());
  for (auto& line : lines)
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return lines;
}

bool MbimLogHas(const std::string& text) {
  return testkit::ReadFileBytes(testkit::MbimLogPath()).find(text) != std::string::npos;
}

class MbimDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLog::Instance().Enable(true);
    ASSERT_TRUE(MbnStandin::Register());
    MbnStandin::Reset();
    ::DeleteFileW(testkit::MbimLogPath().c_str());
    link.ConnectionKind = Connection::MBIM;
  }
  // A Q760 that answers every identity question.
  static void AnswerLikeAQ760() {
    MbnStandin::SetReply("ATi8", "ATi8\r\nQ760 \"Q760_V1.0.0.11\"\r\nOK\r\n");
    MbnStandin::SetReply(WithZero("AT+GMM"), "AT+GMM\r\nQ760-A\r\n\r\nOK\r\n");
    MbnStandin::SetReply(WithZero("AT+CGSN?"), "+CGSN: \"861234567890123\"\r\nOK\r\n");
    MbnStandin::SetReply(WithZero("AT+GTSET=\"swcoredump\",0"), "OK\r\n");
  }
  ModuleLink link;
  ModuleInfo moduleInfo;
  bool verifyPhase = false;
};

TEST_F(MbimDialog, IdentityQuerySendsExactlyItsCommands) {
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verification run" : "start-up run");
    MbnStandin::Reset();
    AnswerLikeAQ760();
    verifyPhase = verify;
    EXPECT_EQ(link.GetDeviceInformation(moduleInfo, verifyPhase), 0);
    std::vector<std::string> want = {"ATi8"};  // the warm-up
    if (verify) want.push_back(WithZero("AT+GTSET=\"swcoredump\",0"));
    want.insert(want.end(), {WithZero("AT+GMM"), "ATi8", WithZero("AT+CGSN?")});
    EXPECT_EQ(MbnStandin::Commands(), want);
    EXPECT_EQ(moduleInfo.ModuleID, L"Q760-A\r\n\r\nOK");
    EXPECT_EQ(moduleInfo.FwVersion, L"Q760_V1.0.0.11");
    EXPECT_EQ(moduleInfo.IMEI, L"861234567890123");
  }
  const auto log = AppLogMessages();
  EXPECT_THAT(log, Contains("Locking mbim is already success:0 "));
  EXPECT_THAT(log, Contains("set SWcoredump:AT+GTSET=\"swcoredump\",0"));
  EXPECT_THAT(log, Contains("Locking Version At Command\xA3\xBA" "ATi8"));
  EXPECT_THAT(log, Contains("Get device IMEI\xA3\xBA+CGSN: \"861234567890123\""));  // the raw reply spans lines
}

TEST_F(MbimDialog, SecondVersionSeriesAnswersWhenTheFirstDoesNot) {
  MbnStandin::SetReply("ATi8", "OK\r\n");  // no quotes: no version
  MbnStandin::SetReply(WithZero("AT+GMM"), "+GMM: \"T290\",\"x\"\r\nOK\r\n");
  MbnStandin::SetReply("AT+gtpkgver", "ERROR\r\n");
  MbnStandin::SetReply("ati8\r\n", "\"T290_V2.1\"\r\nOK\r\n");
  link.GetDeviceInformation(moduleInfo, verifyPhase);
  EXPECT_EQ(moduleInfo.ModuleID, L"T290");
  EXPECT_EQ(moduleInfo.FwVersion, L"T290_V2.1");
  const auto commands = MbnStandin::Commands();
  ASSERT_GE(commands.size(), 6u);
  EXPECT_EQ(commands[2], "AT+gtpkgver");
  EXPECT_EQ(commands[3], "AT+gtpkgver");
  EXPECT_EQ(commands[4], "AT+gtpkgver");
  EXPECT_EQ(commands[5], "ati8\r\n");
  EXPECT_EQ(commands.size(), 7u) << "the second series stops at its first answer";
  const auto log = AppLogMessages();
  EXPECT_THAT(log, Contains("Locking Mbim Get device FWVersion Fail Retry after 1s"));
  EXPECT_THAT(log, Contains("--Locking Version At CommandEx\xA3\xBA" "ati8"));
}

TEST_F(MbimDialog, WarmUpGivesUpAfterFiveAttemptsAndFieldsStay) {
  MbnStandin::Unregister();
  moduleInfo = {L"old model", L"old version", L"old imei"};
  const ULONGLONG start = ::GetTickCount64();
  link.GetDeviceInformation(moduleInfo, verifyPhase);
  EXPECT_GE(::GetTickCount64() - start, 9900u) << "five 2000 ms sleeps";
  EXPECT_EQ(moduleInfo.ModuleID, L"old model");
  EXPECT_EQ(moduleInfo.FwVersion, L"old version");
  EXPECT_EQ(moduleInfo.IMEI, L"old imei");
  EXPECT_THAT(AppLogMessages(), Contains("Get Device Information Done"));
}

TEST_F(MbimDialog, ResetOverMbimChoosesItsCommandByModel) {
  moduleInfo.ModuleID = L"T290";
  EXPECT_TRUE(link.ResetModule(moduleInfo.ModuleID));
  moduleInfo.ModuleID = L"Q760-A";
  EXPECT_TRUE(link.ResetModule(moduleInfo.ModuleID));
  EXPECT_THAT(MbnStandin::Commands(), ElementsAre("at@xl1:sw_reset()\r\n", WithZero("at+cfun=15")));
  const auto log = AppLogMessages();
  EXPECT_THAT(log, Contains("ResetMbim for T290!"));
  EXPECT_THAT(log, Contains("ResetMbim by at+cfun=15!"));
  EXPECT_THAT(log, Contains("ResetModuleByMbim Done!"));

  MbnStandin::Unregister();
  EXPECT_FALSE(link.ResetModule(moduleInfo.ModuleID));
  link.ConnectionKind = Connection::NONE;
  EXPECT_FALSE(link.ResetModule(moduleInfo.ModuleID));
}

TEST_F(MbimDialog, ResetOverSerialWritesItsBytesAndClosesThePort) {
  link.ConnectionKind = Connection::COM;
  EXPECT_FALSE(link.ResetModule(moduleInfo.ModuleID)) << "port not open";
  const struct {
    const wchar_t* model;
    std::string bytes;
  } cases[] = {
      {L"T290", WithZero("at@xl1:sw_reset()\r\n")},
      {L"Q760-A", WithZero("AT+CFUN=15\r\n")},
  };
  for (const auto& c : cases) {
    testkit::SimModule module;
    ASSERT_TRUE(module.Start("", L"COM12"));
    ASSERT_EQ(link.serialPort.Open(L"COM12", 115200), 1);
    moduleInfo.ModuleID = c.model;
    EXPECT_TRUE(link.ResetModule(moduleInfo.ModuleID));
    EXPECT_EQ(link.serialPort.IsOpen(), 0);
    EXPECT_TRUE(module.WaitReceived(c.bytes.size(), 3000));
    EXPECT_EQ(module.Received(), c.bytes) << module.Trace();
  }
  EXPECT_THAT(AppLogMessages(), Contains("Reset Module By Serial Done!"));
}

TEST_F(MbimDialog, ConnectionFallsBackToMbimWithoutAComPort) {
  EXPECT_TRUE(link.CheckConnection(2));
  EXPECT_EQ(link.ConnectionKind, Connection::MBIM);
  MbnStandin::Unregister();
  EXPECT_FALSE(link.CheckConnection(2));
  EXPECT_EQ(link.ConnectionKind, Connection::NONE);
}

// Each wait that runs out costs 3000 ms; they are kept together here.
TEST(MbimTimeouts, UnansweredSessionAndCommandAreWaitedForAndLogged) {
  MbnStandin::Register();
  MbnStandin::Reset();
  ::DeleteFileW(testkit::MbimLogPath().c_str());
  MbnStandin::SetReply("ATi8", "\"1\"");
  MbnStandin::SetBehaviour("AT+CGSN?", mbnstandin::NeverComplete);
  CMbimPort* port = nullptr;
  ASSERT_EQ(MBIM_DllOpen(&port), 0);
  ASSERT_EQ(MBIMPort_Send(port, "ATi8", 4), 0);

  const ULONGLONG start = ::GetTickCount64();
  EXPECT_EQ(MBIMPort_Send(port, "AT+CGSN?", 8), 1);
  EXPECT_GE(::GetTickCount64() - start, 2900u);
  char reply[256] = {};
  int length = 256;
  EXPECT_EQ(MBIMPort_GetResponse(port, reply, &length), 1);
  EXPECT_STREQ(reply, "");
  EXPECT_TRUE(MbimLogHas("CMbimPort::MbimSetCommand Timeout..."));
  EXPECT_TRUE(MbimLogHas("[error]ReadData() error! dwResult = 258 != WAIT_OBJECT_0"));
  EXPECT_TRUE(MbimLogHas("[error]WaitForSingleObject() 5000ms timeout,GetLastError() = "));

  // A session that never reports open: logged, the command still tried, and
  // the session (not counted as open) is not closed.
  MbnStandin::SetValue(L"OpenSession", 1);
  EXPECT_EQ(MBIMPort_Send(port, "ATi8", 4), 0);
  EXPECT_TRUE(MbimLogHas("[?]m_hd_openSession(): time out"));
  EXPECT_EQ(MbnStandin::Commands().back(), "ATi8");
  MBIM_DllClose(port);
}

// A call into the service that never returns counts as no answer after its
// bound (5 s): the port's command fails and its reply reads as none, the
// query goes on to its end, and the port, whose call is
// still out, is kept rather than freed under it. The check and the reset
// give up the same way.
TEST(MbimCallBound, ACallThatNeverReturnsCountsAsNoAnswerAndTheWorkGoesOn) {
  MbnStandin::Register();
  MbnStandin::Reset();
  ::DeleteFileW(testkit::MbimLogPath().c_str());
  MbnStandin::SetReply("ATi8", "ATi8\r\nQ760 \"Q760_V1.0.0.11\"\r\nOK\r\n");
  MbnStandin::SetReply(WithZero("AT+GMM"), "AT+GMM\r\nQ760-A\r\n\r\nOK\r\n");
  MbnStandin::SetBehaviour(WithZero("AT+CGSN?"), mbnstandin::NeverReturns);
  AppLog::Instance().Enable(true);
  ModuleLink link;
  link.ConnectionKind = Connection::MBIM;
  ModuleInfo info;
  link.GetDeviceInformation(info, false);
  EXPECT_EQ(info.ModuleID, L"Q760-A\r\n\r\nOK");
  EXPECT_EQ(info.FwVersion, L"Q760_V1.0.0.11");
  EXPECT_EQ(info.IMEI, L"") << "read from an empty reply, as for a command the service did not answer";
  EXPECT_EQ(MbnStandin::Commands().back(), WithZero("AT+CGSN?"));
  EXPECT_TRUE(MbimLogHas("[error]A call into the Mobile Broadband service did not return within 5000 ms; left behind"));
  EXPECT_TRUE(MbimLogHas("[error]ReadData() error! dwResult = 258 != WAIT_OBJECT_0"));
  EXPECT_TRUE(MbimLogHas("[error]MBIM_DllClose(): the service still holds the port; it is kept"));

  // A port whose call was left behind makes no further call.
  MbnStandin::Reset();
  MbnStandin::SetBehaviour("ATi8", mbnstandin::NeverReturns);
  CMbimPort* port = nullptr;
  ASSERT_EQ(MBIM_DllOpen(&port), 0);
  EXPECT_EQ(MBIMPort_Send(port, "ATi8", 4), 1);
  EXPECT_EQ(MBIMPort_Send(port, "ATi8", 4), 1);
  EXPECT_EQ(MbnStandin::Commands().size(), 1u);
  char reply[256] = {};
  int length = 256;
  EXPECT_EQ(MBIMPort_GetResponse(port, reply, &length), 1);
  MBIM_DllClose(port);

  // The interface listing never returns: no module over this channel.
  MbnStandin::Reset();
  MbnStandin::SetValue(L"ListingNeverReturns", 1);
  MbimControl control;
  EXPECT_FALSE(control.Check());
  EXPECT_FALSE(control.Reset(MbimControl::Mode::ResetCfun));
  EXPECT_FALSE(link.CheckConnection(2));
  EXPECT_EQ(link.ConnectionKind, Connection::NONE);
}

}  // namespace
}  // namespace q760
