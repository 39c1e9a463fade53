// The MBIM AT channel against the stand-in Mobile Broadband service: the
// channel's log, CMbimPort through the four library functions, MbimControl,
// and the dialog's MBIM identity query and reset.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>
#include <olectl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "module/mbim_library.h"
#include "module/mbim_log.h"
#include "module/mbim_control.h"
#include "module/mbim_port.h"
#include "testkit/mbn_standin/standin_control.h"
#include "testkit/mbn_standin/standin_settings.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testkit::MbnStandin;

constexpr size_t kMbimPrefixLength = 21;  // "MM-DD_hh:mm:ss:mmm : "

// The MBIM log's messages, prefix cut off; CRs the messages carried are
// dropped with the line ends.
std::vector<std::string> MbimLogMessages() {
  const std::string bytes = testkit::ReadFileBytes(testkit::MbimLogPath());
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line.size() >= kMbimPrefixLength ? line.substr(kMbimPrefixLength) : line);
    start = end + 1;
  }
  return lines;
}

void ClearMbimLog() { ::DeleteFileW(testkit::MbimLogPath().c_str()); }

std::string Command(const char* text) { return std::string(text); }
template <size_t N>
std::string WithZero(const char (&text)[N]) {
  return std::string(text, N);
}

class MbimChannel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(MbnStandin::Register()); }
  void SetUp() override {
    MbnStandin::Register();
    MbnStandin::Reset();
    ClearMbimLog();
  }
};

// --- The channel's log ---

TEST(MbimLog, LinesAreCutAtTheirBufferAndTakePercentSignsLiterally) {
  ClearMbimLog();
  const std::string longText(600, 'x');
  EXPECT_EQ(MbimLibLog::Write("%s", longText.c_str()), 0);
  EXPECT_EQ(MbimLibLog::Write("reply:%s", "100%s done %d"), 0);
  const std::string bytes = testkit::ReadFileBytes(testkit::MbimLogPath());
  ASSERT_GE(bytes.size(), kMbimPrefixLength);
  // "MM-DD_hh:mm:ss:mmm : "
  EXPECT_EQ(bytes[2], '-');
  EXPECT_EQ(bytes[5], '_');
  EXPECT_EQ(bytes.substr(18, 3), " : ");
  EXPECT_THAT(MbimLogMessages(), ElementsAre(std::string(511, 'x'), "reply:100%s done %d"));
  EXPECT_NE(bytes.find("x\r\n"), std::string::npos) << "text mode writes CR LF";
}

TEST(MbimLog, ConcurrentWritersLeaveWholeLines) {
  ClearMbimLog();
  constexpr int kThreads = 6;
  constexpr int kLines = 150;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      const std::string body(40 + t * 30, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) MbimLibLog::Write("[%d]%s|%04d", t, body.c_str(), i);
    });
  }
  for (auto& writer : writers) writer.join();
  const auto lines = MbimLogMessages();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  int perThread[kThreads] = {};
  for (const auto& line : lines) {
    ASSERT_GE(line.size(), 3u);
    const int t = line[1] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    const std::string body(40 + t * 30, static_cast<char>('a' + t));
    char expected[512];
    std::snprintf(expected, sizeof expected, "[%d]%s|%04d", t, body.c_str(), perThread[t]);
    ASSERT_EQ(line, expected) << "a line was torn or reordered within its writer";
    ++perThread[t];
  }
}

// --- CMbimPort and the four functions ---

TEST_F(MbimChannel, PrimaryVtableEndsWithTheChannelOperations) {
  // QueryInterface, AddRef, Release, four connection handlers, then these.
  auto slot = [](auto method) {
    ptrdiff_t raw = 0;
    std::memcpy(&raw, &method, sizeof raw);
    return (raw - 1) / static_cast<ptrdiff_t>(sizeof(void*));
  };
  EXPECT_EQ(slot(&CMbimPort::Open), 7);
  EXPECT_EQ(slot(&CMbimPort::Close), 8);
  EXPECT_EQ(slot(&CMbimPort::IsOpened), 9);
  EXPECT_EQ(slot(&CMbimPort::SendText), 10);
}

TEST_F(MbimChannel, CommandGoesOutAsGivenAndItsReplyComesBack) {
  MbnStandin::SetReply(WithZero("AT+GMM"), "\r\nQ760\r\n\r\nOK\r\n");
  CMbimPort* port = nullptr;
  ASSERT_EQ(MBIM_DllOpen(&port), 0);
  ASSERT_NE(port, nullptr);
  const std::string command = WithZero("AT+GMM");
  EXPECT_EQ(MBIMPort_Send(port, command.data(), static_cast<int>(command.size())), 0);
  char reply[256] = {};
  int length = sizeof reply;
  EXPECT_EQ(MBIMPort_GetResponse(port, reply, &length), 0);
  EXPECT_STREQ(reply, "\r\nQ760\r\n\r\nOK\r\n");
  EXPECT_EQ(length, 14);
  EXPECT_EQ(MBIM_DllClose(port), 0);

  EXPECT_THAT(MbnStandin::Commands(), ElementsAre(command));
  const auto log = MbimLogMessages();
  EXPECT_THAT(log, Contains("[ok]Open() success"));
  EXPECT_THAT(log, Contains("[?]SendData(): FALSE == IsCommandSessionOpened"));
  EXPECT_THAT(log, Contains("[ok]m_hd_openSession(): success"));
  EXPECT_THAT(log, Contains("[ok]m_hd_closeSession(): success"));
  EXPECT_THAT(log, Contains("[ok]GetFirstInterface(): readyState=1"));
  EXPECT_THAT(log, Contains("[]OnSetCommandComplete get_DeviceServiceID(): {ffffffff-abca-4b11-a4e2-f2fc87f94488} "));
  EXPECT_THAT(log, Contains("[ok]SendData() Done! Data:AT+GMM "));
  EXPECT_THAT(log, Contains("[ok]Close() succeed"));
  EXPECT_EQ(MbnStandin::OpenSessions(), 0u) << "the session is closed after the command";
}

TEST_F(MbimChannel, CallsOutOfOrderFailWithTheirLogLines) {
  CMbimPort port;
  EXPECT_EQ(port.SendData("ATi8", 4), 1);
  char reply[256] = {};
  int length = 7;
  EXPECT_EQ(port.ReadData(reply, &length), 1);
  EXPECT_EQ(length, 7) << "length untouched";
  EXPECT_STREQ(reply, "");
  EXPECT_EQ(MBIM_DllClose(nullptr), 1);
  const auto log = MbimLogMessages();
  EXPECT_THAT(log, Contains("[error]SendData() error! Not Opened"));
  EXPECT_THAT(log, Contains("[error]ReadData() error! dwResult = -1 != WAIT_OBJECT_0"));
  EXPECT_THAT(log, Contains(HasSubstr("[error]WaitForSingleObject() param error,GetLastError() = ")));
  EXPECT_THAT(log, Contains("[]SetEvent()"));
  EXPECT_TRUE(MbnStandin::Commands().empty());
}

TEST_F(MbimChannel, UnusualCompletionsGiveTheNoBufferTextOrTheArraysEnd) {
  const struct {
    const char* name;
    void (*arrange)(const std::string& command);
    const char* reply;
    int length;
  } cases[] = {
      {"failure status",
       [](const std::string& c) { MbnStandin::SetBehaviour(c, mbnstandin::FailureStatus); },
       "\r\nMbim Response but No Buffer\r\n", 0},
      {"empty answer", [](const std::string& c) { MbnStandin::SetReply(c, ""); },
       "\r\nMbim Response but No Buffer\r\n", 0},
      {"length beyond the array",
       [](const std::string& c) { MbnStandin::SetRawReply(c, std::string("\x40\0\0\0OK\r\n", 8)); }, "OK\r\n", 4},
      {"short header", [](const std::string& c) { MbnStandin::SetRawReply(c, std::string("\x02\0", 2)); },
       "\r\nMbim Response but No Buffer\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MbnStandin::Reset();
    const std::string command = "ATi8";
    c.arrange(command);
    CMbimPort* port = nullptr;
    ASSERT_EQ(MBIM_DllOpen(&port), 0);
    EXPECT_EQ(MBIMPort_Send(port, command.data(), 4), 0);
    char reply[256] = {};
    int length = 256;
    EXPECT_EQ(MBIMPort_GetResponse(port, reply, &length), 0);
    EXPECT_STREQ(reply, c.reply);
    EXPECT_EQ(length, c.length);
    MBIM_DllClose(port);
  }
  EXPECT_THAT(MbimLogMessages(), Contains("[]ReadData(): No Buffer Response"));
}

TEST_F(MbimChannel, LongResponseIsCutToTheCallersBuffer) {
  const std::string text(700, 'r');
  MbnStandin::SetReply("ATi8", text);
  CMbimPort* port = nullptr;
  ASSERT_EQ(MBIM_DllOpen(&port), 0);
  ASSERT_EQ(MBIMPort_Send(port, "ATi8", 4), 0);
  struct {
    char before[8];
    char reply[64];
    char after[8];
  } guarded;
  std::memset(&guarded, 0x55, sizeof guarded);
  int length = sizeof guarded.reply;
  ASSERT_EQ(MBIMPort_GetResponse(port, guarded.reply, &length), 0);
  EXPECT_EQ(length, 63);
  EXPECT_EQ(std::string(guarded.reply), std::string(63, 'r'));
  EXPECT_EQ(std::string(guarded.after, 8), std::string(8, '\x55')) << "written past the buffer";
  // No size given: 256 bytes are assumed.
  char big[1024];
  std::memset(big, 0x55, sizeof big);
  length = 0;
  ASSERT_EQ(MBIMPort_GetResponse(port, big, &length), 0);
  EXPECT_EQ(length, 255);
  EXPECT_EQ(big[255], '\0');
  EXPECT_EQ(big[256], '\x55');
  MBIM_DllClose(port);
}

TEST_F(MbimChannel, OpenSessionIsUsedAndClosedAndFailedSetCommandKeepsTheLastReply) {
  MbnStandin::SetValue(L"OpenSessions", 1);
  MbnStandin::SetReply("ATi8", "+GTPKGVER: \"1.0\"\r\nOK\r\n");
  MbnStandin::SetBehaviour("AT+CGSN?", mbnstandin::FailSetCommand);
  CMbimPort* port = nullptr;
  ASSERT_EQ(MBIM_DllOpen(&port), 0);
  EXPECT_EQ(MBIMPort_Send(port, "ATi8", 4), 0);
  auto journal = MbnStandin::Journal();
  int opens = 0;
  int closes = 0;
  for (const auto& e : journal) {
    opens += e.what == "open_session";
    closes += e.what == "close_session";
  }
  EXPECT_EQ(opens, 0) << "the open session is used as it is";
  EXPECT_EQ(closes, 1);
  EXPECT_THAT(MbimLogMessages(), Not(Contains("[?]SendData(): FALSE == IsCommandSessionOpened")));

  EXPECT_EQ(MBIMPort_Send(port, "AT+CGSN?", 8), 1);
  char reply[256] = {};
  int length = 256;
  EXPECT_EQ(MBIMPort_GetResponse(port, reply, &length), 0);
  EXPECT_STREQ(reply, "+GTPKGVER: \"1.0\"\r\nOK\r\n") << "the previous response";
  MBIM_DllClose(port);
  EXPECT_THAT(MbimLogMessages(), Contains("[?]SendData(): SetCommand hr = 0x80004005"));
}

TEST_F(MbimChannel, MissingServiceFailsOpenAndCloseStillSucceeds) {
  MbnStandin::Unregister();
  CMbimPort* port = nullptr;
  const int result = MBIM_DllOpen(&port);
  EXPECT_EQ(static_cast<HRESULT>(result), REGDB_E_CLASSNOTREG);
  ASSERT_NE(port, nullptr) << "the handle is set all the same";
  EXPECT_EQ(port->IsOpened(), 0);
  EXPECT_EQ(MBIM_DllClose(port), 0);
  EXPECT_THAT(MbimLogMessages(),
              ElementsAre("[error]Open() failed: IID_IMbnInterfaceManager", "[ok]Close() succeed"));
}

TEST_F(MbimChannel, NoInterfaceMeansNothingIsSent) {
  MbnStandin::SetValue(L"Interfaces", 0);
  CMbimPort* port = nullptr;
  ASSERT_EQ(MBIM_DllOpen(&port), 0);
  EXPECT_EQ(MBIMPort_Send(port, "ATi8", 4), 1);
  MBIM_DllClose(port);
  EXPECT_THAT(MbimLogMessages(), Contains("[error]GetFirstInterface() error! pMbnInterface == NULL"));
  EXPECT_TRUE(MbnStandin::Commands().empty());
}

TEST_F(MbimChannel, LateCompletionNeverReachesAFreedPort) {
  // The answer comes after the 3000 ms wait, while the port is being closed:
  // the port must outlive the delivery.
  MbnStandin::SetBehaviour("ATi8", mbnstandin::LateAnswer);
  CMbimPort* port = nullptr;
  ASSERT_EQ(MBIM_DllOpen(&port), 0);
  EXPECT_EQ(MBIMPort_Send(port, "ATi8", 4), 1);
  EXPECT_EQ(MBIM_DllClose(port), 0);
  const ULONGLONG closed = ::GetTickCount64();
  bool delivered = false;
  for (const auto& e : MbnStandin::Journal()) {
    if (e.what != "set_command_delivered") continue;
    delivered = true;
    EXPECT_LE(e.tick, closed) << "the port was freed before its last event returned";
  }
  EXPECT_TRUE(delivered) << "MBIM_DllClose returned while the service was still delivering";
}

TEST_F(MbimChannel, DeliveryOutlastingTheCloseFindsItsEventsAndPortKept) {
  // The answer comes even after Close's own wait for late deliveries has run
  // out: Close keeps the events and MBIM_DllClose the port, so the late
  // handler still sets an event of its own.
  MbnStandin::SetBehaviour("ATi8", mbnstandin::LateAnswer);
  MbnStandin::SetValue(L"LateAnswerMs", 6500);
  CMbimPort* port = nullptr;
  ASSERT_EQ(MBIM_DllOpen(&port), 0);
  EXPECT_EQ(MBIMPort_Send(port, "ATi8", 4), 1);
  EXPECT_EQ(MBIM_DllClose(port), 0);
  auto delivered = [] {
    for (const auto& e : MbnStandin::Journal())
      if (e.what == "set_command_delivered") return true;
    return false;
  };
  for (int i = 0; i < 200 && !delivered(); ++i) ::Sleep(50);
  ASSERT_TRUE(delivered());
  const auto log = MbimLogMessages();
  auto at = [&log](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  const auto kept = at("[?]Close(): an event is still being delivered; the events are kept");
  const auto portKept = at("[error]MBIM_DllClose(): the service still holds the port; it is kept");
  const auto dropped = std::find_if(log.begin(), log.end(), [](const std::string& line) {
                         return line.find("[?]OnSetCommandComplete(): answer to request") == 0;
                       }) - log.begin();
  ASSERT_LT(kept, static_cast<ptrdiff_t>(log.size()));
  EXPECT_LT(kept, portKept);
  EXPECT_LT(portKept, dropped);
  EXPECT_LT(dropped, static_cast<ptrdiff_t>(log.size()));
  EXPECT_THAT(log, Not(Contains("[]SetEvent()be called on OnSetCommandComplete")));
}

// A completion is the reply only to the command waiting for it: one to
// another request, one from another device service, and the late answer of
// a command that timed out are dropped, each with a line.
TEST_F(MbimChannel, AnswersThatAreNotTheWaitingCommandsAreDroppedWithALine) {
  MbnStandin::SetReply("AT+GMM", "\r\nQ760\r\n\r\nOK\r\n");
  MbnStandin::SetBehaviour("AT+GMM", mbnstandin::StrayAnswersFirst);
  MbnStandin::SetReply("ATi8", "\r\nLATE\r\n\r\nOK\r\n");
  MbnStandin::SetBehaviour("ATi8", mbnstandin::LateAnswer);
  CMbimPort* port = nullptr;
  ASSERT_EQ(MBIM_DllOpen(&port), 0);
  auto reply = [port] {
    char text[256] = {};
    int length = sizeof text;
    EXPECT_EQ(MBIMPort_GetResponse(port, text, &length), 0);
    return std::string(text);
  };
  EXPECT_EQ(MBIMPort_Send(port, "AT+GMM", 6), 0);
  EXPECT_EQ(reply(), "\r\nQ760\r\n\r\nOK\r\n");
  auto log = MbimLogMessages();
  EXPECT_THAT(log, Contains(HasSubstr("[?]OnSetCommandComplete(): answer of another device service to request")));
  EXPECT_THAT(log, Contains(AllOf(HasSubstr("[?]OnSetCommandComplete(): answer to request "),
                                  HasSubstr(" dropped, waiting for request "))));

  // The first command's answer comes after its wait, while or after the
  // second one runs: never taken for the second's.
  MbnStandin::SetBehaviour("AT+GMM", mbnstandin::Answer);
  EXPECT_EQ(MBIMPort_Send(port, "ATi8", 4), 1);
  EXPECT_EQ(MBIMPort_Send(port, "AT+GMM", 6), 0);
  auto delivered = [] {
    for (const auto& e : MbnStandin::Journal())
      if (e.what == "set_command_delivered") return true;
    return false;
  };
  for (int i = 0; i < 200 && !delivered(); ++i) ::Sleep(20);
  ASSERT_TRUE(delivered());
  EXPECT_EQ(reply(), "\r\nQ760\r\n\r\nOK\r\n");
  MBIM_DllClose(port);
  log = MbimLogMessages();
  EXPECT_THAT(log, Contains(HasSubstr("[?]OnSetCommandComplete(): answer to request")));
  EXPECT_THAT(log, Not(Contains("LATE"))) << "the late answer was taken";
}

// The session's opening and closing are matched like the commands'
// answers: strays (another request, another device service) are dropped
// with a line each, and an opening that completes after its wait ran out is
// never taken for the next send's.
TEST_F(MbimChannel, SessionCompletionsThatAreNotTheWaitedRequestsAreDroppedWithALine) {
  MbnStandin::SetReply("AT+GMM", "\r\nQ760\r\n\r\nOK\r\n");
  MbnStandin::SetValue(L"SessionAnswers", mbnstandin::SessionStraysFirst);
  CMbimPort* port = nullptr;
  ASSERT_EQ(MBIM_DllOpen(&port), 0);
  EXPECT_EQ(MBIMPort_Send(port, "AT+GMM", 6), 0);
  auto log = MbimLogMessages();
  for (const char* event : {"OnOpenCommandSessionComplete", "OnCloseCommandSessionComplete"}) {
    SCOPED_TRACE(event);
    const std::string prefix = std::string("[?]") + event + "(): completion of ";
    EXPECT_THAT(log, Contains(HasSubstr(prefix + "another device service to request ")));
    EXPECT_THAT(log, Contains(AllOf(HasSubstr(prefix + "request "), HasSubstr(" dropped, waiting for request "))));
  }
  EXPECT_THAT(log, Contains("[ok]m_hd_openSession(): success"));
  EXPECT_THAT(log, Contains("[ok]m_hd_closeSession(): success"));

  // The first opening completes after its 3000 ms wait, while the second
  // send waits for an opening that never completes.
  MbnStandin::SetValue(L"SessionAnswers", mbnstandin::SessionOpensLate);
  MbnStandin::SetValue(L"LateAnswerMs", 3600);
  ClearMbimLog();
  EXPECT_EQ(MBIMPort_Send(port, "AT+GMM", 6), 0);
  MbnStandin::SetValue(L"OpenSessions", 0);
  MbnStandin::SetValue(L"OpenSession", 1);
  EXPECT_EQ(MBIMPort_Send(port, "AT+GMM", 6), 0);
  MBIM_DllClose(port);
  log = MbimLogMessages();
  EXPECT_EQ(std::count(log.begin(), log.end(), "[?]m_hd_openSession(): time out"), 2);
  EXPECT_THAT(log, Not(Contains("[ok]m_hd_openSession(): success"))) << "the late opening was taken";
  EXPECT_THAT(log, Contains(AllOf(HasSubstr("[?]OnOpenCommandSessionComplete(): completion of request "),
                                  HasSubstr(" dropped, waiting for request "))));
}

TEST_F(MbimChannel, FailedSubscribeStaysForCloseToUnsubscribe) {
  // The connection point of a failed subscription is kept; Close tries to
  // unsubscribe it and returns what the service says to that.
  MbnStandin::SetValue(L"Advise", 1);
  // Its own thread: a failed Close leaves that thread's COM initialised.
  std::thread([] {
    CMbimPort* port = nullptr;
    EXPECT_EQ(static_cast<HRESULT>(MBIM_DllOpen(&port)), E_FAIL);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->IsOpened(), 0);
    EXPECT_EQ(static_cast<HRESULT>(MBIM_DllClose(port)), CONNECT_E_NOCONNECTION);
  }).join();
  const auto log = MbimLogMessages();
  EXPECT_THAT(log, Contains("[error]Open() failed: IID_IMbnDeviceServicesEventsp hResult = 80004005"));
  EXPECT_THAT(log, Contains("[error]Close() failed: IID_IMbnDeviceServicesEventsp hResult = 80040200"));
  EXPECT_THAT(log, Not(Contains("[ok]Close() succeed")));
}

TEST_F(MbimChannel, FailedUnsubscribeIsLoggedAndReturned) {
  MbnStandin::SetValue(L"Unadvise", 1);
  // Its own thread: a failed Close leaves that thread's COM initialised.
  std::thread([] {
    CMbimPort* port = nullptr;
    ASSERT_EQ(MBIM_DllOpen(&port), 0);
    EXPECT_EQ(static_cast<HRESULT>(MBIM_DllClose(port)), E_FAIL);
  }).join();
  const auto log = MbimLogMessages();
  EXPECT_THAT(log, Contains("[error]Close() failed: IID_IMbnDeviceServicesEventsp hResult = 80004005"));
  EXPECT_THAT(log, Not(Contains("[ok]Close() succeed")));
}

// --- MbimControl ---

TEST_F(MbimChannel, CheckPassesWithTheServiceAndFailsWithout) {
  MbimControl control;
  EXPECT_TRUE(control.Check());
  MbnStandin::SetValue(L"Interfaces", 0);
  EXPECT_TRUE(control.Check()) << "the list itself is not examined";
  MbnStandin::Unregister();
  EXPECT_FALSE(control.Check());
  EXPECT_EQ(control.Run(MbimControl::Mode::Check), REGDB_E_CLASSNOTREG);
}

TEST_F(MbimChannel, ResetSendsItsCommandToEveryInterfaceAfterAPause) {
  const struct {
    MbimControl::Mode mode;
    std::string bytes;
  } cases[] = {
      {MbimControl::Mode::ResetCfun, WithZero("at+cfun=15")},
      {MbimControl::Mode::ResetSwReset, Command("at@xl1:sw_reset()\r\n")},
  };
  for (const auto& c : cases) {
    MbnStandin::Reset();
    MbnStandin::SetValue(L"Interfaces", 2);
    MbnStandin::SetValue(L"OpenSessions", 2);  // the second interface has one left open
    MbimControl control;
    EXPECT_TRUE(control.Reset(c.mode));
    EXPECT_THAT(MbnStandin::Commands(), ElementsAre(c.bytes, c.bytes));
    std::vector<std::string> steps;
    unsigned long long opened = 0;
    for (const auto& e : MbnStandin::Journal()) {
      if (e.what == "list_interfaces") continue;
      steps.push_back(e.what + std::to_string(e.interfaceIndex));
      if (e.what == "open_session") opened = e.tick;
      if (e.what == "set_command") {
        EXPECT_GE(e.tick - opened, 290u) << "the pause before SetCommand";
      }
    }
    EXPECT_THAT(steps, ElementsAre("open_session0", "set_command0", "close_session0", "close_session1",
                                   "open_session1", "set_command1", "close_session1"));
    EXPECT_EQ(MbnStandin::OpenSessions(), 0u);
  }
}

TEST_F(MbimChannel, ResetSuccessRules) {
  MbimControl control;
  MbnStandin::SetValue(L"Interfaces", 0);
  EXPECT_TRUE(control.Reset(MbimControl::Mode::ResetCfun)) << "no interface: nothing to do";
  EXPECT_TRUE(MbnStandin::Commands().empty());

  MbnStandin::Reset();
  MbnStandin::SetValue(L"Interfaces", 2);
  MbnStandin::SetValue(L"Command", mbnstandin::FailSetCommand);
  EXPECT_TRUE(control.Reset(MbimControl::Mode::ResetCfun)) << "SetCommand's own result does not count";
  EXPECT_EQ(MbnStandin::Commands().size(), 1u) << "a failed SetCommand ends the loop";

  MbnStandin::Unregister();
  EXPECT_FALSE(control.Reset(MbimControl::Mode::ResetCfun));
}

}  // namespace
}  // namespace q760
