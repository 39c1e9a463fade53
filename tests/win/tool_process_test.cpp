// The flash tool run: the pipe, the start, the read loop that waits on the
// pipe and the tool's process, against the scripted flash tool stand-in; the
// stand-in together with the simulated module; the keep-awake thread.

#include <gtest/gtest.h>

#include <aclapi.h>

#include <atomic>
#include <string>
#include <vector>

#include "flashing/tool_output_machine.h"
#include "flashing/tool_process.h"
#include "support/keep_awake.h"
#include "testkit/e2e_machine.h"
#include "testkit/sim_module_control.h"
#include "testkit/test_paths.h"
#include "testkit/standins/standin_settings.h"

namespace q760 {
namespace {

const std::wstring kOptions = L"  --boot-timeout 30000   -c USB1  ";

std::wstring StandIn() { return testkit::FromUnixPath(Q760_DOWNLOAD_TOOL_STANDIN); }

std::wstring TempFile(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + name;
}

void WriteText(const std::wstring& path, const std::string& text) { ASSERT_TRUE(testkit::WriteFileBytes(path, text)); }

// Points the stand-in at `script` for the tools started from here on.
void UseScript(const std::string& script) {
  const std::wstring path = TempFile(L"download_tool_script.txt");
  WriteText(path, script);
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", path.c_str());
}

struct ToolRun {
  ToolProcess::ReadEnd end;
  std::string output;
  size_t reads = 0;
  size_t largestRead = 0;
};

ToolRun RunStandIn(const std::string& script, DWORD silenceLimitMs = 60000, const std::wstring& container = L"C:\\x.fls") {
  UseScript(script);
  ToolProcess tool;
  ToolRun run{};
  EXPECT_EQ(tool.CreatePipe(), 0u);
  EXPECT_EQ(tool.Start(StandIn(), kOptions + container, TempFile(L"")), 0u);
  run.end = tool.Read(
      [&](std::string_view chunk) {
        run.output.append(chunk);
        ++run.reads;
        run.largestRead = std::max(run.largestRead, chunk.size());
        return true;
      },
      silenceLimitMs);
  tool.Terminate();
  return run;
}

class ToolProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A crashing child must not bring up a box (the product does the same at start).
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    testkit::NoCrashDebugger();
    standin::SetSetting(L"Q760_SIM_MODULE_DIR", nullptr);
  }
};

TEST_F(ToolProcessTest, HandsOnEverythingTheToolWritesOnBothStreams) {
  const ToolRun run = RunStandIn(
      "print \"one\\r\\n\"\n"
      "stderr \"two\\r\\n\"\n"
      "pieces 3 \"Please reboot your phone device\\r\\n\"\n"
      "pause 300\n"
      "print \"last\"\n");
  EXPECT_EQ(run.end, ToolProcess::ReadEnd::ToolEnded);
  EXPECT_EQ(run.output, "one\r\ntwo\r\nPlease reboot your phone device\r\nlast");
  EXPECT_LE(run.largestRead, ToolProcess::kReadBufferBytes);
}

TEST_F(ToolProcessTest, ToolGetsTheExactCommandLine) {
  const std::wstring record = TempFile(L"download_tool_command_line.txt");
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_RECORD", record.c_str());
  RunStandIn("exit 0\n", 60000, L"\"C:\\Users\\Ann Lee\\Temp\\vmrDrivertemp\\DownLoadsw.fls\"");
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_RECORD", nullptr);
  EXPECT_EQ(testkit::ReadFileBytes(record),
            "  --boot-timeout 30000   -c USB1  \"C:\\Users\\Ann Lee\\Temp\\vmrDrivertemp\\DownLoadsw.fls\"");
}

TEST_F(ToolProcessTest, ToolThatEndsOrCrashesWithoutAWordEndsTheRead) {
  for (const char* script : {"exit 0\n", "print \"half a li\"\ncrash\n", "print \"x\"\nexit 7\n"}) {
    SCOPED_TRACE(script);
    const ToolRun run = RunStandIn(script);
    EXPECT_EQ(run.end, ToolProcess::ReadEnd::ToolEnded);
  }
}

TEST_F(ToolProcessTest, HungToolEndsTheReadAfterTheSilenceLimit) {
  const ToolRun run = RunStandIn("print \"Please reboot your phone device\\r\\n\"\nhang\n", 1500);
  EXPECT_EQ(run.end, ToolProcess::ReadEnd::Silent);
  EXPECT_EQ(run.output, "Please reboot your phone device\r\n");
}

TEST_F(ToolProcessTest, ReadsMegabytesWrittenInEverySizeUpTo4096) {
  const ToolRun run = RunStandIn("flood 3000000 1 4096 \"0123456789abcdef\\r\\n\"\nprint \"Total time was 1s\\r\\n\"\n");
  EXPECT_EQ(run.end, ToolProcess::ReadEnd::ToolEnded);
  ASSERT_EQ(run.output.size(), 3000000u + 19u);
  EXPECT_EQ(run.output.compare(0, 18, "0123456789abcdef\r\n"), 0);
  EXPECT_EQ(run.output.substr(3000000), "Total time was 1s\r\n");
}

// The owner shows gathered output when the tool pauses: once per pause,
// after what came before it and before what follows.
TEST_F(ToolProcessTest, APauseInTheOutputIsReportedOnceBetweenItsNeighbours) {
  UseScript("print \"one\"\npause 400\nprint \"two\"\npause 400\nprint \"three\"\n");
  ToolProcess tool;
  ASSERT_EQ(tool.CreatePipe(), 0u);
  ASSERT_EQ(tool.Start(StandIn(), kOptions + L"C:\\x.fls", TempFile(L"")), 0u);
  std::string seen;
  const ToolProcess::ReadEnd end = tool.Read(
      [&](std::string_view chunk) {
        seen.append(chunk);
        return true;
      },
      60000, [&] { seen += "|"; }, 30);
  EXPECT_EQ(end, ToolProcess::ReadEnd::ToolEnded);
  EXPECT_EQ(seen, "one|two|three");
}

TEST_F(ToolProcessTest, StoppingTheReadLeavesTheToolToBeEnded) {
  UseScript("print \"Total time was 1s\\r\\n\"\nhang\n");
  ToolProcess tool;
  ASSERT_EQ(tool.CreatePipe(), 0u);
  ASSERT_EQ(tool.Start(StandIn(), kOptions + L"C:\\x.fls", TempFile(L"")), 0u);
  EXPECT_EQ(tool.Read([](std::string_view) { return false; }, 60000), ToolProcess::ReadEnd::Stopped);
  tool.Terminate();
  EXPECT_EQ(::WaitForSingleObject(tool.Process(), 10000), WAIT_OBJECT_0);
}

TEST_F(ToolProcessTest, StartFailsWithTheSystemErrorForAFileThatIsNotAProgram) {
  const std::wstring notAProgram = TempFile(L"DownloadTool.exe");
  WriteText(notAProgram, "this is not a program");
  ToolProcess tool;
  ASSERT_EQ(tool.CreatePipe(), 0u);
  EXPECT_NE(tool.Start(notAProgram, kOptions + L"C:\\x.fls", TempFile(L"")), 0u);
  ToolProcess missing;
  ASSERT_EQ(missing.CreatePipe(), 0u);
  EXPECT_EQ(missing.Start(TempFile(L"no such tool.exe"), kOptions, TempFile(L"")),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The pipe holds what the tool writes while the program is busy elsewhere
// (resetting the module, animating the bar): the tool does not wait for
// each read, and nothing is lost when it ends right after writing.
TEST_F(ToolProcessTest, ToolWritesAheadIntoThePipeAndEndsWithoutWaitingForTheReader) {
  UseScript("flood 32768 4096 4096 \"0123456789abcdef\\r\\n\"\nprint \"Total time was 1s\\r\\n\"\nexit 0\n");
  ToolProcess tool;
  ASSERT_EQ(tool.CreatePipe(), 0u);
  ASSERT_EQ(tool.Start(StandIn(), kOptions + L"C:\\x.fls", TempFile(L"")), 0u);
  EXPECT_EQ(::WaitForSingleObject(tool.Process(), 20000), WAIT_OBJECT_0) << "the tool waited for the reader";
  std::string output;
  EXPECT_EQ(tool.Read(
                [&](std::string_view chunk) {
                  output.append(chunk);
                  return true;
                },
                60000),
            ToolProcess::ReadEnd::ToolEnded);
  EXPECT_EQ(output.size(), 32768u + 19u);
}

TEST_F(ToolProcessTest, LastWordsOfAToolThatEndsAtOnceAreNeverLost) {
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    const ToolRun result = RunStandIn("print \"Success\\r\\nTotal time was 1s\\r\\n\"\nexit 0\n");
    EXPECT_EQ(result.end, ToolProcess::ReadEnd::ToolEnded);
    EXPECT_EQ(result.output, "Success\r\nTotal time was 1s\r\n");
  }
}

// Another process of the same user may make pipes under the names the
// program once used (its process ID and a count) before it starts: the
// program neither fails nor ends up reading the other process's pipe.
TEST_F(ToolProcessTest, PipesMadeFirstUnderGuessableNamesNeitherStopNorCatchTheOutput) {
  std::vector<UniqueFileHandle> squatters;
  for (unsigned n = 0; n <= 64; ++n) {
    const std::wstring name =
        L"\\\\.\\pipe\\Q760_FWUpdateTool." + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(n);
    squatters.emplace_back(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES,
                                              4096, 4096, 0, nullptr));
    ASSERT_TRUE(squatters.back()) << ::GetLastError();
  }
  const ToolRun run = RunStandIn("print \"Total time was 1s\\r\\n\"\n");
  EXPECT_EQ(run.end, ToolProcess::ReadEnd::ToolEnded);
  EXPECT_EQ(run.output, "Total time was 1s\r\n");
}

// The name cannot be guessed, and once the pipe is made nobody can add an
// instance under it or connect a second writer; only SYSTEM and
// Administrators may open it (not the user's own SID, which the user's
// unelevated processes carry too: win.DescriptorsUnderUac checks it against
// their token).
TEST_F(ToolProcessTest, PipeNameIsRandomAndThePipeTakesNoOtherInstanceOrWriter) {
  ToolProcess first;
  ToolProcess second;
  ASSERT_EQ(first.CreatePipe(), 0u);
  ASSERT_EQ(second.CreatePipe(), 0u);
  const std::wstring prefix = L"\\\\.\\pipe\\Q760_FWUpdateTool.";
  ASSERT_EQ(first.PipeName().compare(0, prefix.size(), prefix), 0) << first.PipeName();
  const std::wstring random = first.PipeName().substr(prefix.size());
  EXPECT_EQ(random.size(), 32u);
  // 128 random bits as hex; the old names were the process ID and a counter, which another process can guess.
  EXPECT_EQ(random.find_first_not_of(L"0123456789abcdefABCDEF"), std::wstring::npos) << random;
  EXPECT_NE(first.PipeName(), second.PipeName());

  UniqueFileHandle instance(::CreateNamedPipeW(first.PipeName().c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE,
                                                PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
  EXPECT_FALSE(instance) << "a second instance was made";
  UniqueFileHandle writer(
      ::CreateFileW(first.PipeName().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(writer) << "a second writer connected";

  // Two allowing entries, SYSTEM and Administrators, none inherited.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetSecurityInfo(first.PipeReadHandle(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  UniqueResource<LocalMemoryTraits> ownedDescriptor(descriptor);
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 2);
  for (DWORD i = 0; i < 2; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Header.AceFlags & INHERITED_ACE, 0);
    EXPECT_TRUE(::IsWellKnownSid(&ace->SidStart, i == 0 ? WinLocalSystemSid : WinBuiltinAdministratorsSid));
  }
}

// The stand-in finds the simulated module through its folder: it waits for
// download mode and flashes the module, which comes back with that version.
class FlashToolStandIn : public ToolProcessTest {};

TEST_F(FlashToolStandIn, WaitsForDownloadModeAndFlashesTheModule) {
  testkit::SimModule module;
  ASSERT_TRUE(module.Start("set echo off\nset reset-silence never\nset flash-return 300\n", L"COM21"));
  standin::SetSetting(L"Q760_SIM_MODULE_DIR", module.Dir().c_str());
  UseScript(
      "print \"Please reboot your phone device\\r\\n\"\n"
      "wait-download 20000\n"
      "print \"Device synchronized\\r\\n\"\n"
      "flash \"XY99.01.0200.07\"\n"
      "print \"Total time was 1s\\r\\n\"\n");
  ToolProcess tool;
  ASSERT_EQ(tool.CreatePipe(), 0u);
  ASSERT_EQ(tool.Start(StandIn(), kOptions + L"C:\\x.fls", TempFile(L"")), 0u);
  std::string output;
  bool resetSent = false;
  tool.Read(
      [&](std::string_view chunk) {
        output.append(chunk);
        if (!resetSent && output.find("Please reboot") != std::string::npos) {
          EXPECT_EQ(module.Mode(), "normal");
          HANDLE port = ::CreateFileW(L"\\\\.\\COM21", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
          EXPECT_NE(port, INVALID_HANDLE_VALUE);
          DWORD written = 0;
          ::WriteFile(port, "AT+CFUN=15\r\n", 12, &written, nullptr);
          ::CloseHandle(port);
          resetSent = true;
        }
        return true;
      },
      60000);
  EXPECT_EQ(output, "Please reboot your phone device\r\nDevice synchronized\r\nTotal time was 1s\r\n");
  // Back in normal mode with the flashed version. The module's trace says
  // when it is back; its mode alone reads "normal" from before the reset too.
  const ULONGLONG end = ::GetTickCount64() + 10000;
  while (module.Trace().find("normal mode, version XY99.01.0200.07") == std::string::npos &&
         ::GetTickCount64() < end) {
    ::Sleep(20);
  }
  EXPECT_EQ(module.Mode(), "normal");
  EXPECT_NE(module.Trace().find("normal mode, version XY99.01.0200.07"), std::string::npos) << module.Trace();
}

// A module left in download mode by an interrupted update is flashed with
// nothing sent to it, and comes back on its port with the new version.
TEST_F(FlashToolStandIn, FlashesAModuleThatStartedInDownloadModeWithoutAReset) {
  testkit::SimModule module;
  ASSERT_TRUE(module.Start("set echo off\nset start-mode download\nset reset-silence never\nset flash-return 300\n",
                           L"COM23"));
  EXPECT_EQ(module.Mode(), "download");
  const auto openPort = [] {
    return ::CreateFileW(L"\\\\.\\COM23", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  EXPECT_EQ(openPort(), INVALID_HANDLE_VALUE) << "no AT port in download mode";
  standin::SetSetting(L"Q760_SIM_MODULE_DIR", module.Dir().c_str());
  const ToolRun run = RunStandIn(
      "print \"Please reboot your phone device\\r\\n\"\nwait-download 5000\nprint \"Device synchronized\\r\\n\"\n"
      "flash \"XY99.01.0200.08\"\nprint \"Total time was 1s\\r\\n\"\n");
  EXPECT_EQ(run.output, "Please reboot your phone device\r\nDevice synchronized\r\nTotal time was 1s\r\n");
  const ULONGLONG end = ::GetTickCount64() + 10000;
  while (module.Mode() != "normal" && ::GetTickCount64() < end) ::Sleep(20);
  EXPECT_EQ(module.Mode(), "normal");
  EXPECT_NE(module.Trace().find("normal mode, version XY99.01.0200.08"), std::string::npos) << module.Trace();
  EXPECT_TRUE(module.Received().empty());
  HANDLE port = openPort();
  EXPECT_NE(port, INVALID_HANDLE_VALUE) << "the AT port is back";
  if (port != INVALID_HANDLE_VALUE) ::CloseHandle(port);
}

// A write cut off half way leaves a module with nothing it can start: it
// stays in download mode past the silence after which it would otherwise
// come back on its old firmware, until a later flash brings it back.
TEST_F(FlashToolStandIn, AWriteCutOffHalfWayLeavesTheModuleInDownloadModeUntilALaterFlash) {
  testkit::SimModule module;
  ASSERT_TRUE(module.Start("set echo off\nset start-mode download\nset reset-silence 2000\nset flash-return 300\n",
                           L"COM24"));
  standin::SetSetting(L"Q760_SIM_MODULE_DIR", module.Dir().c_str());
  const ToolRun cut = RunStandIn(
      "wait-download 5000\nprint \"Downloading files (1)\\r\\n\"\ninterrupt\nprint \"Error: write failed\\r\\n\"\n"
      "exit 1\n");
  EXPECT_EQ(cut.output, "Downloading files (1)\r\nError: write failed\r\n");
  ::Sleep(3000);
  EXPECT_EQ(module.Mode(), "download");
  EXPECT_NE(module.Trace().find("flash interrupted"), std::string::npos) << module.Trace();

  RunStandIn("wait-download 5000\nflash \"XY99.01.0200.09\"\n");
  const ULONGLONG end = ::GetTickCount64() + 10000;
  while (module.Mode() != "normal" && ::GetTickCount64() < end) ::Sleep(20);
  EXPECT_NE(module.Trace().find("normal mode, version XY99.01.0200.09"), std::string::npos) << module.Trace();
}

TEST_F(FlashToolStandIn, ReportsTheBootTimeoutWhenTheModuleNeverResets) {
  testkit::SimModule module;
  ASSERT_TRUE(module.Start("set echo off\n", L"COM22"));
  standin::SetSetting(L"Q760_SIM_MODULE_DIR", module.Dir().c_str());
  const ToolRun run = RunStandIn("print \"Please reboot your phone device\\r\\n\"\nwait-download 500\nprint \"never\"\n");
  EXPECT_EQ(run.end, ToolProcess::ReadEnd::ToolEnded);
  EXPECT_NE(run.output.find("USB Boot Timeout"), std::string::npos);
  EXPECT_EQ(run.output.find("never"), std::string::npos);
}

// Records the execution-state requests and the threads they came from.
std::atomic<int> g_requests{0};
std::atomic<EXECUTION_STATE> g_lastRequest{0};
std::atomic<DWORD> g_requestThread{0};
EXECUTION_STATE WINAPI RecordRequest(EXECUTION_STATE flags) {
  g_lastRequest = flags;
  g_requestThread = ::GetCurrentThreadId();
  ++g_requests;
  return ES_CONTINUOUS;
}

TEST(KeepAwake, HoldsTheSystemAwakeFromItsOwnThreadUntilStopped) {
  KeepAwake keepAwake(RecordRequest);
  ASSERT_TRUE(keepAwake.Start());
  ASSERT_TRUE(keepAwake.Start());  // once only
  const ULONGLONG end = ::GetTickCount64() + 10000;
  while (g_requests == 0 && ::GetTickCount64() < end) ::Sleep(5);
  EXPECT_EQ(g_requests, 1);
  EXPECT_EQ(g_lastRequest, static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
  EXPECT_NE(g_requestThread, ::GetCurrentThreadId());
  EXPECT_TRUE(keepAwake.Running());
  keepAwake.Stop();
  EXPECT_EQ(g_requests, 2);
  EXPECT_EQ(g_lastRequest, static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
  EXPECT_FALSE(keepAwake.Running());
}

}  // namespace
}  // namespace q760
