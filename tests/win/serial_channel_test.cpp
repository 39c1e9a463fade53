// The serial AT channel against the simulated module behind a real COM port:
// SerialPort, the probe, discovery, the connection choice, the identity
// query and the compatibility wrappers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run/update_flow.h"
#include "app/window/window_run_port.h"
#include "firmware/compatibility.h"
#include "module/device_list.h"
#include "module/module_link.h"
#include "support/app_log.h"
#include "testkit/device_nodes.h"
#include "testkit/sim_module_control.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testkit::DeviceNode;
using testkit::SimModule;

const std::string kAt("AT\r\n", 5);  // with its terminating zero byte

// The log is switched on by the first Enable; every test calls this before
// the product code can write (and so settle the log as off).
void EnableLog() { AppLog::Instance().Enable(true); }

// The log's messages written since the mark was taken.
class LogMark {
 public:
  LogMark() {
    before_ = testkit::ReadLogMessages(testkit::AppLogPath()).size();
  }
  std::vector<std::string> New() const {
    auto all = testkit::ReadLogMessages(testkit::AppLogPath());
    // Replies logged raw keep their CRs; the file's text mode adds its own.
    for (auto& line : all)
      while (!line.empty() && line.back() == '\r') line.pop_back();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(before_, all.size())), all.end());
  }

 private:
  size_t before_ = 0;
};

// Device nodes planted for one test and removed after it.
class PlantedNodes {
 public:
  ~PlantedNodes() {
    for (const auto& node : nodes_) testkit::RemoveDeviceNode(node);
  }
  void Add(const DeviceNode& node) {
    ASSERT_TRUE(testkit::AddDeviceNode(node)) << "cannot plant the device node";
    nodes_.push_back(node);
  }

 private:
  std::vector<DeviceNode> nodes_;
};

DeviceNode PortNode(const std::wstring& deviceId, const std::wstring& instance, const std::wstring& friendlyName) {
  DeviceNode node;
  node.deviceId = deviceId;
  node.instance = instance;
  node.friendlyName = friendlyName;
  return node;
}

// --- SerialPort ---------------------------------------------------------

// COM1 to COM9 open under their own names, COM10 and above through the
// "\\.\COMn" form; either way the port talks.
TEST(SerialPort, OpensShortAndLongPortNamesAndTalks) {
  EnableLog();
  for (const wchar_t* port : {L"COM9", L"COM12"}) {
    SCOPED_TRACE(testing::Message() << "port " << std::string(port, port + wcslen(port)));
    SimModule sim;
    ASSERT_TRUE(sim.Start("set echo off\n", port));
    SerialPort serial;
    ASSERT_EQ(serial.Open(port, 115200), 1);
    EXPECT_EQ(serial.IsOpen(), 1);
    // Already open: name and rate are ignored.
    EXPECT_EQ(serial.Open(L"COM77", 9600), 1);
    EXPECT_EQ(serial.Write(kAt.data(), static_cast<int>(kAt.size())), 5);
    ASSERT_TRUE(sim.WaitReceived(kAt.size(), 2000));
    ::Sleep(200);
    char reply[12];
    const int got = serial.Read(reply, sizeof reply);
    EXPECT_EQ(std::string(reply, got), "\r\nOK\r\n") << sim.Trace();
    EXPECT_EQ(sim.Received(), kAt);
    EXPECT_EQ(serial.Close(), 1);
    EXPECT_EQ(serial.Close(), 1);
    EXPECT_EQ(serial.IsOpen(), 0);
  }
}

TEST(SerialPort, ClosedOrMissingPortDoesNothing) {
  EnableLog();
  SerialPort serial;
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(serial.Write(kAt.data(), 5), 0);
  EXPECT_EQ(serial.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), "xxxxxxx") << "a closed port must not touch the buffer";
  EXPECT_EQ(serial.Open(L"COM31", 115200), 0);  // nothing behind it
  EXPECT_EQ(serial.Open(L"", 115200), 0);
  EXPECT_EQ(serial.IsOpen(), 0);
  EXPECT_EQ(serial.Close(), 1);
}

// Reading takes only what has arrived: before the module answers, Read
// returns 0 at once instead of waiting; the answer comes with a later read.
TEST(SerialPort, ReadRightAfterWriteReturnsAtOnce) {
  EnableLog();
  SimModule sim;
  ASSERT_TRUE(sim.Start("set echo off\ncommand AT\n  pause 600\n  default\n"));
  SerialPort serial;
  ASSERT_EQ(serial.Open(L"COM12", 115200), 1);
  ASSERT_EQ(serial.Write(kAt.data(), 5), 5);
  char reply[12];
  const ULONGLONG start = ::GetTickCount64();
  EXPECT_EQ(serial.Read(reply, sizeof reply), 0);
  // A read that waited for data would have taken the full 2 s.
  EXPECT_LT(::GetTickCount64() - start, 1000u);
  ::Sleep(1000);
  const int got = serial.Read(reply, sizeof reply);
  EXPECT_EQ(std::string(reply, got), "\r\nOK\r\n");
}

// A reply longer than the buffer: the first read fills the buffer, the rest
// stays queued and comes with the next read, nothing lost or doubled.
TEST(SerialPort, LongReplyComesInTwoReads) {
  EnableLog();
  SimModule sim;
  ASSERT_TRUE(sim.Start("set echo off\ncommand AT+GMM\n  fill 300 \"0123456789\"\n"));
  SerialPort serial;
  ASSERT_EQ(serial.Open(L"COM12", 115200), 1);
  const std::string command("AT+GMM\r\n", 9);
  ASSERT_EQ(serial.Write(command.data(), 9), 9);
  ::Sleep(300);
  char buffer[256];
  const int first = serial.Read(buffer, sizeof buffer);
  ASSERT_EQ(first, 256);
  std::string all(buffer, first);
  const int second = serial.Read(buffer, sizeof buffer);
  all.append(buffer, second);
  std::string expected;
  while (expected.size() < 300) expected += "0123456789";
  EXPECT_EQ(all, expected);
  EXPECT_EQ(serial.Read(buffer, sizeof buffer), 0);
}

// A transfer that outlives its wait is cancelled; what it moved before the
// cancel still counts, and a cancel the driver never completes gives the
// context up instead of waiting on. A real port answers every read at once,
// so the driver's side is played here: `cancel` completes the transfer as a
// driver would, through the context and its event.
TEST(SerialPort, TimedOutTransferKeepsWhatItMovedOrGivesTheContextUp) {
  constexpr LONG_PTR kCancelled = static_cast<LONG_PTR>(0xC0000120L);  // STATUS_CANCELLED
  struct Case {
    const char* name;
    bool doneInTime;        // completed within the wait
    bool cancelCompletes;   // the driver completes the cancelled transfer
    ULONG_PTR moved;        // bytes the transfer moved
    DWORD expected;
    bool expectedInFlight;
  } cases[] = {
      {"finished in time", true, false, 7, 7, false},
      {"cancelled after moving bytes", false, true, 5, 5, false},
      {"cancelled before moving any", false, true, 0, 0, false},
      {"cancel never completes", false, false, 3, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED context{};
    context.hEvent = event.get();
    context.Internal = static_cast<ULONG_PTR>(STATUS_PENDING);
    auto complete = [&](LONG_PTR status) {
      context.InternalHigh = c.moved;
      context.Internal = static_cast<ULONG_PTR>(status);
      ::SetEvent(context.hEvent);
    };
    if (c.doneInTime) complete(0);
    bool cancelled = false;
    bool inFlight = false;
    const DWORD got = FinishOverlappedTransfer(event.get(), context, 0, 0, inFlight, [&] {
      cancelled = true;
      if (c.cancelCompletes) complete(kCancelled);
    });
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(inFlight, c.expectedInFlight);
    EXPECT_EQ(cancelled, !c.doneInTime);
  }
}

// --- The simulated module ---------------------------------------------------

// Stopping the module takes its COM port away, and once it is gone nothing
// of it stays in the prefix.
TEST(SimModule, StopsCleanlyAndLeavesNothingBehind) {
  EnableLog();
  wchar_t temp[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  const auto workFolders = [&temp] {
    size_t count = 0;
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW((std::wstring(temp) + L"sim_module.*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return count;
    do ++count;
    while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return count;
  };
  const size_t before = workFolders();
  {
    SimModule sim;
    ASSERT_TRUE(sim.Start("set echo off\n", L"COM12"));
    EXPECT_EQ(workFolders(), before + 1);
    SerialPort serial;
    ASSERT_EQ(serial.Open(L"COM12", 115200), 1);
    EXPECT_EQ(serial.Close(), 1);
    EXPECT_TRUE(sim.Stop()) << sim.Trace();
    EXPECT_EQ(serial.Open(L"COM12", 115200), 0) << "the port link outlived the module";
  }
  EXPECT_EQ(workFolders(), before);
}

// --- ProbeComPort -------------------------------------------------------

struct ProbeCase {
  const char* name;
  const char* scenario;
  bool answers;
};

TEST(ProbeComPort, JudgesTheReplyAndKeepsThePortOpen) {
  EnableLog();
  const ProbeCase cases[] = {
      {"echo on", "set echo on\n", true},
      {"echo off", "set echo off\n", true},
      {"reply in pieces", "set echo off\ncommand AT\n  send \"\\r\\nO\"\n  pause 40\n  send \"K\\r\\n\"\n", true},
      {"error reply", "set echo on\ncommand AT\n  error\n", false},
      {"no answer", "set echo off\ncommand AT\n  silent\n", false},
      {"binary garbage", "set echo off\ncommand AT\n  send \"\\x00\\xFFOK\"\n", false},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimModule sim;
    ASSERT_TRUE(sim.Start(c.scenario));
    LogMark log;
    ModuleLink link;
    link.ComPortName = L"COM12";
    EXPECT_EQ(link.ProbeComPort(), c.answers) << sim.Trace();
    EXPECT_EQ(sim.Received(), kAt);
    EXPECT_EQ(link.serialPort.IsOpen(), 1) << "the probe leaves the port open";
    if (c.answers) {
      EXPECT_THAT(log.New(), ElementsAre("COM12 is open!"));
    } else {
      EXPECT_THAT(log.New(), ElementsAre());
    }
  }
}

// A failed probe leaves the port open; the next probe uses it as it is.
TEST(ProbeComPort, ProbesAnOpenPortAgainWithoutReopening) {
  EnableLog();
  SimModule sim;
  ASSERT_TRUE(sim.Start("set echo off\ncommand AT\n  silent\ncommand AT\n  default\n"));
  ModuleLink link;
  link.ComPortName = L"COM12";
  EXPECT_FALSE(link.ProbeComPort());
  link.ComPortName = L"COM99";  // would fail to open
  EXPECT_TRUE(link.ProbeComPort());
  EXPECT_EQ(sim.Received(), kAt + kAt);
}

// --- FindComPort --------------------------------------------------------

const wchar_t kBrandA[] = L"VID_6B1D&PID_4A72&MI_02";
const wchar_t kBrandB[] = L"VID_6B1D&PID_4B72&MI_02";

TEST(FindComPort, TakesThePcUiPortOfTheBrandedModule) {
  EnableLog();
  PlantedNodes nodes;
  nodes.Add(testkit::MakerModuleNode());
  // Passed over: a branded port that is not the AT port, and a "PC UI" port
  // of some other device.
  nodes.Add(PortNode(L"VID_6B1D&PID_4A72&MI_00", L"1&AA&0&0000", L"Corvane Mobile Connect - Modem (COM3)"));
  nodes.Add(PortNode(L"VID_1234&PID_5678&MI_02", L"1&BB&0&0000", L"Other PC UI Interface (COM4)"));
  nodes.Add(PortNode(kBrandB, L"6&1B4E07D2&0&0002", L"Corvane Mobile Connect - PC UI Interface (COM12)"));
  ModuleLink link;
  link.FindComPort();
  EXPECT_TRUE(link.ComPortFound);
  EXPECT_EQ(link.ComPortName, L"COM12");
}

TEST(FindComPort, MatchesALowerCaseInstanceId) {
  EnableLog();
  PlantedNodes nodes;
  nodes.Add(PortNode(L"vid_6b1d&pid_4a72&mi_02", L"6&1b4e07d2&0&0002", L"PC UI Interface (COM5)"));
  ModuleLink link;
  link.FindComPort();
  EXPECT_TRUE(link.ComPortFound);
  EXPECT_EQ(link.ComPortName, L"COM5");
}

TEST(FindComPort, PcUiPortWithoutParenthesesGivesAnEmptyName) {
  EnableLog();
  PlantedNodes nodes;
  nodes.Add(PortNode(kBrandA, L"6&1B4E07D2&0&0002", L"Corvane PC UI Interface COM7"));
  ModuleLink link;
  link.ComPortName = L"COM1";
  link.FindComPort();
  EXPECT_TRUE(link.ComPortFound);
  EXPECT_EQ(link.ComPortName, L"");
}

// With two matching ports the first one the enumeration lists wins.
TEST(FindComPort, FirstOfTwoMatchingPortsWins) {
  EnableLog();
  PlantedNodes nodes;
  const DeviceNode a = PortNode(kBrandA, L"6&1B4E07D2&0&0002", L"PC UI Interface (COM21)");
  const DeviceNode b = PortNode(kBrandB, L"6&2C5F18E3&0&0002", L"PC UI Interface (COM22)");
  nodes.Add(a);
  nodes.Add(b);
  // Which of the two Windows lists first is its business; find it the way
  // a plain walk over the present devices sees it.
  std::wstring firstPort;
  {
    PresentDeviceList devices;
    while (firstPort.empty() && devices.Next()) {
      std::wstring id;
      devices.InstanceId(id);
      if (_wcsicmp(id.c_str(), a.InstanceId().c_str()) == 0) firstPort = L"COM21";
      if (_wcsicmp(id.c_str(), b.InstanceId().c_str()) == 0) firstPort = L"COM22";
    }
  }
  ASSERT_FALSE(firstPort.empty());
  ModuleLink link;
  link.FindComPort();
  EXPECT_TRUE(link.ComPortFound);
  EXPECT_EQ(link.ComPortName, firstPort);
}

TEST(FindComPort, NothingFoundKeepsTheOldName) {
  EnableLog();
  PlantedNodes nodes;
  nodes.Add(testkit::MakerModuleNode());
  ModuleLink link;
  link.ComPortName = L"COM5";
  link.ComPortFound = true;
  link.FindComPort();
  EXPECT_FALSE(link.ComPortFound);
  EXPECT_EQ(link.ComPortName, L"COM5");
}

// --- CheckConnection ----------------------------------------------------

TEST(CheckConnection, ChoosesTheComPortThatAnswers) {
  EnableLog();
  PlantedNodes nodes;
  nodes.Add(testkit::PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
  SimModule sim;
  ASSERT_TRUE(sim.Start("set echo on\n"));
  LogMark log;
  ModuleLink link;
  EXPECT_TRUE(link.CheckConnection(2));
  EXPECT_EQ(link.ConnectionKind, 1);
  EXPECT_THAT(log.New(), ElementsAre("COM12 is open!", "Module connected with 1 ,(COM==1,MBIM==2,NONE==0)!"));
}

// Without a Mobile Broadband service (as under Wine) and no COM port, or with
// a COM port that does not answer, no channel is chosen.
TEST(CheckConnection, NoChannelGivesNone) {
  EnableLog();
  struct Case {
    const char* name;
    bool plantPort;
    const char* scenario;  // nullptr: no module behind the port
  };
  const Case cases[] = {
      {"no COM port, MBIM check fails", false, nullptr},
      {"COM port found, module silent", true, "set echo off\ncommand AT\n  silent\n"},
      {"COM port found, nothing behind it", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlantedNodes nodes;
    if (c.plantPort) nodes.Add(testkit::PcUiPortNode(L"VID_6B1D&PID_4B72", L"COM12"));
    SimModule sim;
    if (c.scenario != nullptr) {
      ASSERT_TRUE(sim.Start(c.scenario));
    }
    LogMark log;
    ModuleLink link;
    link.ConnectionKind = 1;
    EXPECT_FALSE(link.CheckConnection(2));
    EXPECT_EQ(link.ConnectionKind, 0);
    EXPECT_EQ(link.ComPortFound, c.plantPort);
    EXPECT_THAT(log.New(), ElementsAre("Can not open MBN port!"));
  }
}

// --- GetDeviceInformation -----------------------------------------------

const std::string kModelCmd("AT+GMM\r\n", 9);
const std::string kImeiCmd("AT+CGSN?\r\n", 11);
const std::string kI8Cmd("ATi8?\r\n\0\0\0\0\0\0\0", 14);
const std::string kPkgCmd("AT+gtpkgver\r\n", 14);

// The flow with its port on no window: what it posts lands in this
// thread's queue.
struct RunWithoutWindow {
  RunWithoutWindow() {
    port.Attach(nullptr);
    flow.AttachPort(port);
  }
  UpdateFlow flow;
  WindowRunPort port;
  ModuleLink& link = flow.Link();
  ModuleInfo& moduleInfo = flow.Run().moduleInfo;
};

// The posted WM_UPDATE_INFO kinds waiting in this thread's queue.
std::vector<WPARAM> TakeUpdateInfoPosts() {
  std::vector<WPARAM> kinds;
  MSG msg;
  while (::PeekMessageW(&msg, reinterpret_cast<HWND>(-1), WM_UPDATE_INFO, WM_UPDATE_INFO, PM_REMOVE)) {
    if (msg.lParam == 0) kinds.push_back(msg.wParam);
  }
  return kinds;
}

struct QueryCase {
  const char* name;
  const char* scenario;
  std::string sent;
  const wchar_t* moduleId;
  const wchar_t* fwVersion;
  const wchar_t* imei;
};

TEST(GetDeviceInformation, AsksOverTheComPortWithTheExactBytes) {
  EnableLog();
  const QueryCase cases[] = {
      {"Q760 with echo", "set echo on\nset version 81.20.0103.05\nset imei 864209040000017\n",
       kModelCmd + kI8Cmd + kImeiCmd, L"Q760", L"81.20.0103.05", L"864209040000017"},
      {"T290 asks for the package version", "set echo off\nset model T290\nset version 11.22.0001.02\n",
       kModelCmd + kPkgCmd + kImeiCmd, L"T290", L"11.22.0001.02", L"864209040000017"},
      {"reply without a comma after the model", "set echo off\ncommand AT+GMM\n  send \"\\r\\n\\\"Q760\\\"\\r\\nOK\\r\\n\"\n",
       kModelCmd + kI8Cmd + kImeiCmd, L"", L"81.20.0103.05", L"864209040000017"},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimModule sim;
    ASSERT_TRUE(sim.Start(c.scenario));
    RunWithoutWindow query;
    ASSERT_EQ(query.link.serialPort.Open(L"COM12", 115200), 1);
    query.link.ConnectionKind = 1;
    TakeUpdateInfoPosts();
    EXPECT_EQ(query.flow.GetDeviceInformation(), 0);
    EXPECT_EQ(sim.Received(), c.sent) << sim.Trace();
    EXPECT_EQ(query.moduleInfo.ModuleID, c.moduleId);
    EXPECT_EQ(query.moduleInfo.FwVersion, c.fwVersion);
    EXPECT_EQ(query.moduleInfo.IMEI, c.imei);
    EXPECT_THAT(TakeUpdateInfoPosts(), ElementsAre(ShowModuleInfo));
  }
}

// The log shows each raw reply after a full-width colon, written as the two
// bytes A3 BA.
TEST(GetDeviceInformation, LogsTheRawReplies) {
  EnableLog();
  SimModule sim;
  ASSERT_TRUE(sim.Start("set echo off\nset version 81.20.0103.05\nset imei 864209040000017\n"));
  LogMark log;
  RunWithoutWindow query;
  ASSERT_EQ(query.link.serialPort.Open(L"COM12", 115200), 1);
  query.link.ConnectionKind = 1;
  query.flow.GetDeviceInformation();
  // The replies' own CR LF pairs split the records when the log is read back.
  const std::vector<std::string> lines = log.New();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "Get Device Information Enter");
  EXPECT_EQ(lines.back(), "Get Device Information Done");
  EXPECT_THAT(lines, Contains("Get device ModuleID\xA3\xBA"));
  EXPECT_THAT(lines, Contains("Get device FWVersion\xA3\xBA"));
  EXPECT_THAT(lines, Contains("Get device IMEI\xA3\xBA"));
  EXPECT_THAT(lines, Contains("+GMM: \"Q760\",\"LTE Module\""));
  EXPECT_THAT(lines, Contains("+GTPKGVER: \"81.20.0103.05\""));
}

// A second run whose model question goes unanswered keeps the model of the
// first run and chooses the version command by it.
TEST(GetDeviceInformation, SecondRunWithoutModelAnswerKeepsTheModel) {
  EnableLog();
  SimModule sim;
  ASSERT_TRUE(sim.Start("set echo off\nset model T290\ncommand AT+GMM\n  default\ncommand AT+GMM\n  silent\n"));
  RunWithoutWindow query;
  ASSERT_EQ(query.link.serialPort.Open(L"COM12", 115200), 1);
  query.link.ConnectionKind = 1;
  query.flow.GetDeviceInformation();
  ASSERT_EQ(query.moduleInfo.ModuleID, L"T290");
  query.moduleInfo.FwVersion = L"old";
  query.flow.GetDeviceInformation();
  EXPECT_EQ(query.moduleInfo.ModuleID, L"T290");
  EXPECT_EQ(query.moduleInfo.FwVersion, L"81.20.0103.05");
  const std::string run = kModelCmd + kPkgCmd + kImeiCmd;
  EXPECT_EQ(sim.Received(), run + run) << sim.Trace();
}

// A silent module leaves every field as it was; long and binary replies do
// not break the query.
TEST(GetDeviceInformation, UnansweredOrOddRepliesKeepTheQueryGoing) {
  EnableLog();
  SimModule sim;
  ASSERT_TRUE(sim.Start(
      "set echo off\n"
      "command AT+GMM\n  silent\n"
      "command ATI8?\n  fill 400 \"\\\"0123456789\"\n"
      "command AT+CGSN?\n  garbage 200\n"));
  RunWithoutWindow query;
  query.moduleInfo = {L"Q760", L"v", L"i"};
  ASSERT_EQ(query.link.serialPort.Open(L"COM12", 115200), 1);
  query.link.ConnectionKind = 1;
  query.flow.GetDeviceInformation();
  EXPECT_EQ(query.moduleInfo.ModuleID, L"Q760");
  // Only the first 256 of the 400 bytes belong to this read: the text between
  // their first and last quote. The rest stays queued and is taken as the
  // next question's answer.
  EXPECT_EQ(query.moduleInfo.FwVersion.size(), 252u);
  EXPECT_THAT(query.moduleInfo.IMEI, HasSubstr(L"0123456789"));
  EXPECT_EQ(sim.Received(), kModelCmd + kI8Cmd + kImeiCmd) << sim.Trace();
}

TEST(GetDeviceInformation, NoChannelSendsNothingButStillPosts) {
  EnableLog();
  SimModule sim;
  ASSERT_TRUE(sim.Start("set echo off\n"));
  LogMark log;
  RunWithoutWindow query;
  ASSERT_EQ(query.link.serialPort.Open(L"COM12", 115200), 1);
  query.moduleInfo = {L"a", L"b", L"c"};
  query.link.ConnectionKind = 0;
  TakeUpdateInfoPosts();
  EXPECT_EQ(query.flow.GetDeviceInformation(), 0);
  ::Sleep(100);
  EXPECT_EQ(sim.Received(), "");
  EXPECT_EQ(query.moduleInfo.ModuleID, L"a");
  EXPECT_THAT(TakeUpdateInfoPosts(), ElementsAre(ShowModuleInfo));
  EXPECT_THAT(log.New(), ElementsAre("Get Device Information Enter", "Get Device Information Done"));
}

// --- Compatibility ------------------------------------------------------

TEST(Compatibility, WrappersLogTheRulesVerdicts) {
  EnableLog();
  LogMark log;
  EXPECT_TRUE(CheckModuleValid(L"Q760"));
  EXPECT_TRUE(IsFWNewerThanInDevice(L"AB12.01.0103.05", L"AB12.01.0104.00"));
  EXPECT_FALSE(CheckModuleValid(L"q760"));
  EXPECT_THAT(log.New(), ElementsAre("Check this module(Q760) validity ,return true",
                                     "Check if fls is newer than device fw.",
                                     " The fw can be upgraded to device (the 3th segment valid)!",
                                     "IsFWNewerThanInDevice return true!",
                                     "Check this module(q760) validity ,return false"));
}

// --- The module's function around the flash --------------------------------

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Read before the reset with one line each; after the flash asked once a
// second at most, up to the limit, then a line with the last answers. A
// module that gave nothing to compare is not asked at all.
TEST(ModuleFunction, ReadBeforeTheResetThenAskedOnceASecondUpToTheLimit) {
  EnableLog();
  SimModule sim;
  // Full function before the reset; radio off for good after it.
  ASSERT_TRUE(sim.Start("command AT+CFUN?\n  default\n"
                        "command AT+CFUN?\n  send \"\\r\\n+CFUN: 0\\r\\n\\r\\nOK\\r\\n\"\n"));
  RunWithoutWindow run;
  ASSERT_EQ(run.link.serialPort.Open(L"COM12", 115200), 1);
  run.link.ConnectionKind = 1;
  run.flow.Settings().functionWaitLimitSeconds = 3;
  LogMark log;
  run.flow.ReadFunctionBeforeReset();
  EXPECT_EQ(sim.Received(), std::string("AT+CFUN?\r\n\0AT+CPIN?\r\n\0", 22));
  EXPECT_THAT(log.New(),
              ElementsAre("Module function before the reset, AT+CFUN?: +CFUN: 1 (compared after the update)",
                          "Module function before the reset, AT+CPIN?: +CPIN: READY (compared after the update)"));

  const ULONGLONG start = ::GetTickCount64();
  EXPECT_FALSE(run.flow.WaitForModuleFunction());
  EXPECT_GE(::GetTickCount64() - start, 3000u) << "asked until the limit";
  const size_t asked = CountOf(sim.Received(), "AT+CFUN?\r\n") - 1;
  EXPECT_GE(asked, 2u) << sim.Trace();
  EXPECT_LE(asked, 4u) << "at 0, 1, 2 and 3 s at most\n" << sim.Trace();
  EXPECT_EQ(CountOf(sim.Received(), "AT+CPIN?\r\n") - 1, asked);
  EXPECT_EQ(log.New().back(), "Module function not back: AT+CFUN?: +CFUN: 0, AT+CPIN?: +CPIN: READY");

  run.flow.Run().functionBefore = ModuleFunction{};
  const size_t heard = sim.Received().size();
  EXPECT_TRUE(run.flow.WaitForModuleFunction());
  ::Sleep(200);
  EXPECT_EQ(sim.Received().size(), heard) << "nothing to compare, nothing asked";
  EXPECT_EQ(log.New().back(), "Module function: nothing read before the reset to compare");
}

}  // namespace
}  // namespace q760
