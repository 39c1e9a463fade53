// `make bench`: what the download stage costs, each figure against a
// baseline measured in the same run under the same Wine.
//
//   download_bench.exe             runs every measurement and prints one line
//                                  per figure: "<name>: <ratio> (goal <goal>)",
//                                  then whether every goal was met
//   download_bench.exe --smoke     each measurement once, at small sizes and
//                                  with a short silence; judges no goal, only
//                                  that every run completed (`make test`)
//
// This program carries the product's payload (the flash tool stand-in, its
// library, the rest of the set), with a container of the shipped one's size
// (17 MB) in place of the stand-in container. Every run that needs the flash
// tool first writes the payload into the work folder as the program does at
// start-up, and starts the tool written there: the program's own runs go
// through its download stage from there on, so the compare of the tool,
// library and container with the carried resources right before the start is
// part of what is measured.
//
// Each measurement runs in a child process of its own (this program started
// again with one of the options below), so its processor time is that of the
// child alone; the wineserver's time during the child's run is added, since
// under Wine every wait and every pipe call is partly spent there.
//
//   --idle-program MS  the program's read loop while the tool says nothing for MS
//   --idle-polling MS  the same with the read loop of the first design: peek at
//                    the pipe without pause (a whole core)
//   --idle-floor MS  the same read by a reader blocked in ReadFile: what the
//                    prefix costs while nobody does anything
//   --program BYTES  the program's whole download stage (real window, output
//                    box, progress, module reset on the simulated module) over
//                    a transcript with BYTES of output in writes of 1..4096 bytes
//   --program BYTES --memory
//                    the same, printing the peak of the program's private
//                    bytes (sampled every 2 ms) instead of its time
//   --program BYTES [--memory] --log
//                    the same with the program's log (the smoke's runs: a
//                    run that did not complete shows the log's end)
//   --reader BYTES   the same tool and transcript read by a minimal reader
//   --extract ROUNDS the container's extraction from the resources against a
//                    plain copy of the same bytes, best of ROUNDS each
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/window/main_dialog.h"
#include "firmware/payload_extraction.h"
#include "flashing/download_command.h"
#include "flashing/tool_output_machine.h"
#include "flashing/tool_process.h"
#include "support/app_log.h"
#include "support/environment_checks.h"
#include "testkit/dialog_thread.h"
#include "testkit/e2e_machine.h"
#include "testkit/sim_module_control.h"
#include "testkit/test_paths.h"
#include "testkit/tool_processes.h"
#include "testkit/standins/standin_settings.h"

namespace {

using q760::ToolOutputEvents;
using q760::ToolOutputMachine;
using q760::ToolProcess;

// The flash tool and its command line as the program has them: the tool
// written from this program's resources into the work folder (the carried
// payload, written the program's way), the container beside it.
struct CarriedTool {
  std::wstring path;
  std::wstring commandLine;
};

bool WriteCarriedPayload(CarriedTool& tool) {
  // A process of the run before (its tool, its module) may still be ending
  // and hold a file of the work folder for a moment: a few tries, each
  // failure said in this run's output, which the bench shows when the run
  // does not complete.
  for (int attempt = 1;; ++attempt) {
    std::wstring workFolder;
    if (!q760::BuildWorkFolderPath(workFolder)) {
      std::printf("payload: no work folder path\n");
      return false;
    }
    const q760::ExtractionOutcome written = q760::ExtractPayload(workFolder, q760::IsNativeWindows64());
    if (written.kind == q760::ExtractionOutcome::Kind::Done && !written.downloadToolPath.empty()) {
      tool.path = written.downloadToolPath;
      return q760::BuildDownloadCommandLine(written.flsFilePath, tool.commandLine);
    }
    std::printf("payload: attempt %d not written: kind %d, %ls, error %lu\n", attempt,
                static_cast<int>(written.kind), written.path.c_str(), static_cast<unsigned long>(written.error));
    std::fflush(stdout);
    if (attempt == 10) return false;
    ::Sleep(500);
  }
}

// The carried tool started on a fresh pipe, for the readers that are not the
// program's.
bool StartToolOnPipe(const CarriedTool& tool, HANDLE& readEnd, HANDLE& writeEnd, PROCESS_INFORMATION& info) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  std::wstring commandLine = tool.commandLine;
  if (::CreateProcessW(tool.path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &info)) {
    return true;
  }
  std::printf("tool not started: error %lu\n", ::GetLastError());
  return false;
}

void UseScript(const std::string& script) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + L"download_bench_script.txt";
  q760::testkit::WriteFileBytes(path, script);
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", path.c_str());
}

// The normal transcript with `bytes` of innocent progress text between the
// start of the download and its success.
std::string FloodScript(long bytes, bool waitForModule) {
  std::string script = "print \"Please reboot your phone device\\r\\n\"\n";
  if (waitForModule) script += "wait-download\n";
  script += "print \"Device synchronized\\r\\n\"\n";
  script += "print \"Downloading files (1) of (1): DownLoadsw.fls\\r\\n\"\n";
  script += "flood " + std::to_string(bytes) + " 1 4096 \"block 0042 written, crc ok, 512 bytes\\r\\n\"\n";
  script += "flash \"BENCH.VERSION\"\n";
  script += "print \"Success\\r\\nTotal time was 00:01:00\\r\\n\"\n";
  return script;
}

// The tool starts, says one line, is silent for silenceMs, says one more and
// stays. What is measured is the silence between the two lines: the tool's
// own start and end keep the wineserver busy for a moment (loading, the
// process's end), which is not the reader's cost and once made up most of
// this figure.
std::string IdleScript(long silenceMs) {
  return "print \"Please reboot your phone device\\r\\n\"\npause " + std::to_string(silenceMs) +
         "\nprint \"still here\\r\\n\"\nhang\n";
}

double Seconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<double>(value.QuadPart) / 1e7;
}

// --extract ROUNDS: the program's extraction of its 17 MB container resource
// (this program carries one of that size under the same type and number),
// then a plain copy of the same bytes; best of ROUNDS each.
int Extract(int rounds) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"extract_bench\\";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  // The same bytes as a file of their own, for the copy.
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(133), L"FLS");
  const DWORD size = ::SizeofResource(nullptr, found);
  const void* bytes = ::LockResource(::LoadResource(nullptr, found));
  const std::wstring source = folder + L"source.fls";
  HANDLE file = ::CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, bytes, size, &written, nullptr);
  ::CloseHandle(file);
  double extract = 1e12;
  double copy = 1e12;
  // The disk is shared with other work: best of several, the two in turns,
  // each into a file that does not exist yet.
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  auto timed = [&](const std::function<void()>& work) {
    LARGE_INTEGER t0, t1;
    ::QueryPerformanceCounter(&t0);
    work();
    ::QueryPerformanceCounter(&t1);
    return 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(frequency.QuadPart);
  };
  for (int run = 0; run < rounds; ++run) {
    ::DeleteFileW((folder + L"DownLoadsw.fls").c_str());
    ::DeleteFileW((folder + L"copy.fls").c_str());
    ::Sleep(200);
    const auto extractOnce = [&] {
      DWORD error = 0;
      q760::ExtractResourceFile(folder + L"DownLoadsw.fls", 133, L"FLS", error);
    };
    const auto copyOnce = [&] { ::CopyFileW(source.c_str(), (folder + L"copy.fls").c_str(), FALSE); };
    if (run % 2 == 0) {
      extract = std::min(extract, timed(extractOnce));
      copy = std::min(copy, timed(copyOnce));
    } else {
      copy = std::min(copy, timed(copyOnce));
      extract = std::min(extract, timed(extractOnce));
    }
  }
  std::printf("extract %.1f copy %.1f bytes %lu\n", extract, copy, static_cast<unsigned long>(size));
  return 0;
}

// Processor time of the wineserver that serves this prefix, in 100 ns units
// (0 when it cannot be found, e.g. outside Wine).
DWORD g_wineserverPid = 0;

std::string ReadSmallFile(const std::wstring& path) { return q760::testkit::ReadFileBytes(path); }

void FindWineserver() {
  wchar_t prefix[1024];
  const DWORD n = ::GetEnvironmentVariableW(L"WINEPREFIX", prefix, 1024);
  if (n == 0 || n >= 1024) return;
  std::string wanted = "WINEPREFIX=";
  for (DWORD i = 0; i < n; ++i) wanted.push_back(static_cast<char>(prefix[i]));
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW(L"Z:\\proc\\*", &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD pid = static_cast<DWORD>(std::wcstoul(found.cFileName, nullptr, 10));
    if (pid == 0) continue;
    const std::wstring dir = L"Z:\\proc\\" + std::wstring(found.cFileName);
    const std::string comm = ReadSmallFile(dir + L"\\comm");
    if (comm.rfind("wineserver", 0) != 0) continue;
    std::string environment = ReadSmallFile(dir + L"\\environ");
    std::replace(environment.begin(), environment.end(), '\0', '\n');
    if ((environment + "\n").find(wanted + "\n") != std::string::npos) g_wineserverPid = pid;
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
}

double WineserverSeconds() {
  if (g_wineserverPid == 0) return 0;
  const std::string stat = ReadSmallFile(L"Z:\\proc\\" + std::to_wstring(g_wineserverPid) + L"\\stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the name: state is field 3; utime and stime are 14 and 15.
  std::vector<std::string> fields;
  size_t pos = close + 2;
  while (pos < stat.size()) {
    const size_t end = stat.find(' ', pos);
    fields.push_back(stat.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  if (fields.size() < 13) return 0;
  return (std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr)) / 100.0;
}


// Processor seconds of this process and of the wineserver so far.
double CpuNow() {
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  return Seconds(kernel) + Seconds(user) + WineserverSeconds();
}

void PrintCpuSince(double before, ULONGLONG start) {
  std::printf("cpu %.4f wall %.3f\n", CpuNow() - before, (::GetTickCount64() - start) / 1000.0);
}

class NoEvents : public ToolOutputEvents {
 public:
  bool ResetModule() override { return true; }
  void Status(q760::ToolStatus) override {}
  void Log(const char*) override {}
  void Progress(int) override {}
  void Animate(int, int) override {}
};

// --idle-program MS: the program's own read loop and stage machine.
int IdleProgram(long silenceMs) {
  CarriedTool carried;
  if (!WriteCarriedPayload(carried)) return 2;
  UseScript(IdleScript(silenceMs));
  ToolProcess tool;
  const std::wstring folder = carried.path.substr(0, carried.path.rfind(L'\\') + 1);  // as the program starts it
  if (tool.CreatePipe() != 0 || tool.Start(carried.path, carried.commandLine, folder) != 0) return 2;
  NoEvents events;
  ToolOutputMachine machine(events);
  FindWineserver();
  double before = 0;
  ULONGLONG start = 0;
  int lines = 0;
  tool.Read(
      [&](std::string_view chunk) {
        machine.Feed(chunk);
        if (++lines == 1) {
          before = CpuNow();
          start = ::GetTickCount64();
        }
        return lines < 2 && machine.Outcome() == q760::DownloadOutcome::Running;
      },
      5 * 60 * 1000);
  PrintCpuSince(before, start);
  tool.Terminate();
  // The next run writes the work folder afresh: the tool must be gone.
  ::WaitForSingleObject(tool.Process(), 10000);
  return 0;
}

// The silent tool on a plain pipe, for the loops that are not the program's.
bool StartIdleToolOnPipe(long silenceMs, HANDLE& readEnd, PROCESS_INFORMATION& info) {
  CarriedTool carried;
  if (!WriteCarriedPayload(carried)) return false;
  UseScript(IdleScript(silenceMs));
  HANDLE writeEnd = nullptr;
  if (!StartToolOnPipe(carried, readEnd, writeEnd, info)) return false;
  FindWineserver();
  return true;
}

// --idle-floor MS: the least a reader can cost: blocked in ReadFile between
// the tool's two lines.
int IdleFloor(long silenceMs) {
  HANDLE readEnd = nullptr;
  PROCESS_INFORMATION info{};
  if (!StartIdleToolOnPipe(silenceMs, readEnd, info)) return 2;
  char buffer[512];
  DWORD got = 0;
  if (!::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr)) return 3;
  const double before = CpuNow();
  const ULONGLONG start = ::GetTickCount64();
  if (!::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr)) return 3;
  PrintCpuSince(before, start);
  ::TerminateProcess(info.hProcess, 0);
  ::WaitForSingleObject(info.hProcess, 10000);
  return 0;
}

// --idle-polling MS: the first design's loop, peeking without pause, testing
// the phrases on all output after every read.
int IdlePolling(long silenceMs) {
  HANDLE readEnd = nullptr;
  PROCESS_INFORMATION info{};
  if (!StartIdleToolOnPipe(silenceMs, readEnd, info)) return 2;
  std::string all;
  char buffer[512];
  double before = 0;
  ULONGLONG start = 0;
  int lines = 0;
  // The first design never ends here by itself; this copy stops with the
  // tool's second line.
  while (lines < 2 && ::WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
    DWORD waiting = 0;
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    if (!::PeekNamedPipe(readEnd, buffer, sizeof buffer, nullptr, &waiting, nullptr) || waiting == 0) continue;
    DWORD got = 0;
    if (!::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr)) break;
    all.append(buffer, got);
    if (++lines == 1) {
      before = CpuNow();
      start = ::GetTickCount64();
    }
    if (all.find("Total time was") != std::string::npos) break;
  }
  PrintCpuSince(before, start);
  ::TerminateProcess(info.hProcess, 0);
  ::WaitForSingleObject(info.hProcess, 10000);
  return 0;
}

// --reader BYTES: the tool's output read to its end, nothing else done with it.
int Reader(long bytes) {
  CarriedTool carried;
  if (!WriteCarriedPayload(carried)) return 2;
  standin::SetSetting(L"Q760_SIM_MODULE_DIR", nullptr);
  UseScript(FloodScript(bytes, false));
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  PROCESS_INFORMATION info{};
  const ULONGLONG start = ::GetTickCount64();
  if (!StartToolOnPipe(carried, readEnd, writeEnd, info)) return 2;
  ::CloseHandle(writeEnd);
  size_t total = 0;
  char buffer[512];
  DWORD got = 0;
  while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) total += got;
  const ULONGLONG elapsed = ::GetTickCount64() - start;
  ::WaitForSingleObject(info.hProcess, 10000);  // gone before the next run writes the work folder
  std::printf("ms %llu bytes %zu\n", elapsed, total);
  std::fflush(stdout);
  return 0;
}

// The peak of this process's private bytes, sampled on a thread of its own:
// Wine keeps no peak of them (its "peak" is the current figure).
class PrivateBytesPeak {
 public:
  void Start() {
    thread_ = std::thread([this] {
      while (!stop_) {
        PROCESS_MEMORY_COUNTERS_EX counters{};
        if (::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                   sizeof counters)) {
          // Wine fills in only the page-file figure, which Windows keeps equal
          // to the private bytes.
          peak_ = std::max<size_t>(peak_, std::max(counters.PrivateUsage, counters.PagefileUsage));
        }
        ::Sleep(2);
      }
    });
  }
  size_t Stop() {
    stop_ = true;
    thread_.join();
    return peak_;
  }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> peak_{0};
};

// --program BYTES: the product's download stage on the real window, from the
// download thread's start (the command line, the compare of the carried
// files, the tool's start) to the hand-over to the verification.
int Program(long bytes, bool memory, bool log) {
  // Before anything logs: the first record decides.
  q760::AppLog::Instance().Enable(log);
  q760::testkit::AttachSimpleModule();  // the window's start-up gates look for it
  q760::testkit::SimModule module;
  if (!module.Start("set echo off\nset reset-silence never\n", L"COM12")) return 3;
  standin::SetSetting(L"Q760_SIM_MODULE_DIR", module.Dir().c_str());
  UseScript(FloodScript(bytes, true));

  static q760::UpdateFlow flow;              // the product never destroys it either
  static q760::CFlashOneKeyMFCDlg dialog(flow);
  flow.Settings().startupGatesOnly = true;  // the window alone: this run starts at the download
  q760::testkit::DialogThread ui;
  if (!ui.Start([&] { dialog.DoModal(); }, L"Q760_FWUpdateTool_v1.0.0.11")) return 4;
  ui.Run([&] { dialog.SetProgressView(true); });
  flow.Settings().progressAnimationStepMs = 0;  // the animations' pauses are not the reading's cost
  flow.Link().ComPortFound = true;
  flow.Link().ComPortName = L"COM12";
  flow.Link().ConnectionKind = 1;
  flow.Run().moduleInfo.ModuleID = L"Q760";
  if (flow.Link().serialPort.Open(L"COM12", 115200) != 1) return 5;
  // The payload written as the start-up writes it; the run knows the tool
  // and the container from here.

  if (!flow.WritePayload()) return 6;

  PrivateBytesPeak peak;
  if (memory) peak.Start();
  const ULONGLONG start = ::GetTickCount64();
  // The download thread's own work, on this thread: a failed run ends the
  // process with its code (15, 16, 17) and prints nothing.
  q760::UpdateFlow::DownloadThreadProc(&flow);
  const ULONGLONG elapsed = ::GetTickCount64() - start;
  const LRESULT shown = ::SendMessageW(dialog.outputBox, WM_GETTEXTLENGTH, 0, 0);
  if (memory) {
    std::printf("peak %zu shown %ld\n", peak.Stop(), static_cast<long>(shown));
  } else {
    std::printf("ms %llu shown %ld\n", elapsed, static_cast<long>(shown));
  }
  std::fflush(stdout);
  // The next run starts a module of its own on the same port: this one must
  // not answer in its place. (The process ends without destructors.)
  module.Stop();
  // The stage has ended the tool; the next run writes the work folder
  // afresh, so it waits until the tool is gone.
  for (int i = 0; i < 500 && q760::testkit::CountProcessesNamed(L"DownloadTool.exe") > 0; ++i) ::Sleep(20);
  // The verification thread has started; this measurement ends here.
  ::ExitProcess(0);
}

struct ChildResult {
  int exitCode = -1;
  bool timedOut = false;
  double cpuSeconds = 0;   // the child's own plus the wineserver's during it
  double wallSeconds = 0;
  std::string output;
};

// No measurement takes this long; a child still running then is ended, and
// the bench stops there.
constexpr DWORD kChildLimitMs = 5 * 60 * 1000;

// Runs this program again with `arguments`. Its output goes to a file, not a
// pipe: the tools it starts inherit its handles and may outlive it.
ChildResult RunChild(const std::wstring& arguments) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring outputPath = std::wstring(temp) + L"download_bench_child.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  ChildResult result;
  HANDLE output = ::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) return result;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + arguments;
  const double serverBefore = WineserverSeconds();
  const ULONGLONG start = ::GetTickCount64();
  PROCESS_INFORMATION info{};
  const BOOL started =
      ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  ::CloseHandle(output);
  if (!started) return result;
  if (::WaitForSingleObject(info.hProcess, kChildLimitMs) == WAIT_TIMEOUT) {
    result.timedOut = true;
    ::TerminateProcess(info.hProcess, 1);
    ::WaitForSingleObject(info.hProcess, INFINITE);
  }
  result.wallSeconds = static_cast<double>(::GetTickCount64() - start) / 1000.0;
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(info.hProcess, &created, &exited, &kernel, &user);
  result.cpuSeconds = Seconds(kernel) + Seconds(user) + (WineserverSeconds() - serverBefore);
  DWORD code = 0;
  ::GetExitCodeProcess(info.hProcess, &code);
  result.exitCode = static_cast<int>(code);
  ::CloseHandle(info.hProcess);
  ::CloseHandle(info.hThread);
  result.output = q760::testkit::ReadFileBytes(outputPath);
  return result;
}

double ValueOf(const ChildResult& result, const char* name) {
  const std::string key = std::string(name) + " ";
  const size_t at = result.output.find(key);
  return at == std::string::npos ? -1 : std::strtod(result.output.c_str() + at + key.size(), nullptr);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// How much is measured: the full bench (best of several, the sizes and the
// silence of the figures' definitions) or the smoke in `make test` (each
// measurement once, small, no goal judged).
struct Plan {
  bool smoke = false;
  long sizes[4] = {0, 1L << 20, 5L << 20, 10L << 20};
  // Program and reader in turns, each side's best taken: the reader's time
  // at 10 MB moves by up to two times from one run to the next on these
  // shared machines, so three runs of it left the figure to chance.
  int runs = 5;
  int memoryRuns = 2;
  long silenceMs = 20000;
  int extractRounds = 5;
};

Plan SmokePlan() {
  Plan plan;
  plan.smoke = true;
  plan.sizes[1] = 64L << 10;
  plan.sizes[2] = 128L << 10;
  plan.sizes[3] = 256L << 10;
  plan.runs = 1;
  plan.memoryRuns = 1;
  plan.silenceMs = 1000;
  plan.extractRounds = 1;
  return plan;
}

// The end of the program's log, where the last run with --log wrote it.
void PrintLogEnd() {
  const std::string log = q760::testkit::ReadFileBytes(L"C:\\CorvaneLog\\Q760_FWUpdateTool.log");
  size_t from = log.size();
  for (int lines = 0; lines < 12 && from > 0; ++lines) {
    from = log.rfind('\n', from - 1);
    if (from == std::string::npos) {
      from = 0;
      break;
    }
  }
  std::printf("bench: the end of the program's log:\n%s\n", log.substr(from).c_str());
}

// Every child's result is looked at: one that did not complete (an exit
// code other than 0, or none of the figure it should print) is reported with
// its command and fails the bench. After one that had to be ended nothing
// more is started.
class Runs {
 public:
  explicit Runs(bool showLog) : showLog_(showLog) {}

  // The value `name` that the child printed; -1 when it did not complete.
  double Measure(const std::wstring& arguments, const char* name, ChildResult* keep = nullptr) {
    if (stopped_) return -1;
    const ChildResult result = RunChild(arguments);
    const double value = ValueOf(result, name);
    if (result.timedOut || result.exitCode != 0 || value < 0) {
      incomplete_ = true;
      stopped_ = stopped_ || result.timedOut;
      std::printf("bench: run %ls did not complete: exit %d%s, output \"%s\"\n", arguments.c_str(), result.exitCode,
                  result.timedOut ? " (ended after the time limit)" : "", FirstLine(result.output).c_str());
      if (showLog_ && arguments.rfind(L"--program", 0) == 0) PrintLogEnd();
      std::fflush(stdout);
      return -1;
    }
    if (keep != nullptr) *keep = result;
    return value;
  }
  bool AllComplete() const { return !incomplete_; }

 private:
  bool showLog_;
  bool incomplete_ = false;
  bool stopped_ = false;
};

double Best(double best, double value) { return value < 0 ? best : std::min(best, value); }

// What a best-of figure prints: -1 when no run gave one.
double Shown(double best) { return best >= 1e12 ? -1 : best; }

struct Figure {
  const char* name;
  double value;
  int decimals;
  const char* goal;  // as printed
};

int Orchestrate(const Plan& plan) {
  FindWineserver();
  std::printf("bench: wineserver pid %lu%s\n", static_cast<unsigned long>(g_wineserverPid),
              g_wineserverPid == 0 ? " (not found: its time is left out)" : "");
  if (plan.smoke) std::printf("bench: smoke: each run once at small sizes; no goal is judged\n");
  Runs runs(plan.smoke);
  // The smoke's program runs keep the program's log, for a run that fails.
  const std::wstring log = plan.smoke ? L" --log" : L"";

  // 1. Output in writes of every size from 1 to 4096 bytes. The machine is
  // shared, so each figure is the best of several runs.
  constexpr double kNone = 1e12;
  double program[4] = {};
  double reader[4] = {};
  for (int i = 0; i < 4; ++i) {
    const std::wstring bytes = std::to_wstring(plan.sizes[i]);
    program[i] = reader[i] = kNone;
    for (int run = 0; run < plan.runs; ++run) {
      ChildResult ours;
      const double programMs = runs.Measure(L"--program " + bytes + log, "ms", &ours);
      const double readerMs = runs.Measure(L"--reader " + bytes, "ms");
      program[i] = Best(program[i], programMs);
      reader[i] = Best(reader[i], readerMs);
      std::printf("bench: %ld KB run %d: reader %.0f ms, program %s\n", plan.sizes[i] >> 10, run + 1, readerMs,
                  FirstLine(ours.output).c_str());
    }
    std::printf("bench: %ld KB best: program %.0f ms, reader %.0f ms\n", plan.sizes[i] >> 10, Shown(program[i]),
                Shown(reader[i]));
    std::fflush(stdout);
  }

  // 2. Memory: the peak private bytes of the largest run beyond those of the
  // run without output, per byte of output; the smallest of the runs each.
  double peakNone = kNone;
  double peakFlood = kNone;
  for (int run = 0; run < plan.memoryRuns; ++run) {
    peakNone = Best(peakNone, runs.Measure(L"--program 0 --memory" + log, "peak"));
    peakFlood =
        Best(peakFlood, runs.Measure(L"--program " + std::to_wstring(plan.sizes[3]) + L" --memory" + log, "peak"));
  }
  std::printf("bench: peak private bytes: no output %.0f, %ld KB of output %.0f\n", Shown(peakNone),
              plan.sizes[3] >> 10, Shown(peakFlood));

  // 3. A silent tool, once the prefix's own start-up is long over. The
  // wineserver wakes every 16 ms for a timer of the prefix's own processes
  // whatever runs (a program that only sleeps shows it too); the floor is
  // that cost, measured by a reader blocked in ReadFile, and is taken off
  // both sides.
  const std::wstring silence = std::to_wstring(plan.silenceMs);
  ChildResult idle;
  ChildResult polling;
  const double floorCpu = runs.Measure(L"--idle-floor " + silence, "cpu");
  const double idleCpu = runs.Measure(L"--idle-program " + silence, "cpu", &idle);
  const double pollingCpu = runs.Measure(L"--idle-polling " + silence, "cpu", &polling);
  std::printf("bench: silent tool %.1f s: blocked reader %.3f s CPU, program %.3f s CPU (%.2f%% of a core), polling "
              "%.3f s CPU (%.0f%% of a core)\n",
              plan.silenceMs / 1000.0, floorCpu, idleCpu, 100.0 * idleCpu / std::max(0.001, ValueOf(idle, "wall")),
              pollingCpu, 100.0 * pollingCpu / std::max(0.001, ValueOf(polling, "wall")));
  const double idleRatio = pollingCpu > floorCpu && floorCpu >= 0 && idleCpu >= 0
                               ? std::max(0.0, idleCpu - floorCpu) / (pollingCpu - floorCpu)
                               : -1;

  // 4. Extraction of a 17 MB container against a plain copy.
  ChildResult extraction;
  const double extractMs =
      runs.Measure(L"--extract " + std::to_wstring(plan.extractRounds), "extract", &extraction);
  std::printf("bench: extraction: %s\n", FirstLine(extraction.output).c_str());
  const double copyMs = ValueOf(extraction, "copy");

  if (!runs.AllComplete() && !plan.smoke) {
    std::printf("bench: a run did not complete; the figures below are not valid\n");
  }

  // The figures, last: the whole stage (module reset included) against the
  // reader; linear growth as the time per MB beyond the fixed part (the run
  // without output) at the two larger sizes against that at the smallest.
  auto valid = [&](double a, double b) { return a < kNone && b < kNone; };
  const double perByte1 = (program[1] - program[0]) / static_cast<double>(plan.sizes[1]);
  auto perByteRatio = [&](int i) {
    return valid(program[i], program[0]) && valid(program[1], program[0]) && perByte1 > 0
               ? (program[i] - program[0]) / static_cast<double>(plan.sizes[i]) / perByte1
               : -1;
  };
  const Figure figures[] = {
      {"silent_tool_cpu_vs_polling", idleRatio, 4, "0.003"},
      {"output_10mb_time_vs_reader", valid(program[3], reader[3]) ? program[3] / reader[3] : -1, 2, "1.0"},
      {"output_time_per_mb_5mb_vs_1mb", perByteRatio(2), 2, "1.2"},
      {"output_time_per_mb_10mb_vs_1mb", perByteRatio(3), 2, "1.2"},
      {"output_10mb_memory_per_byte", valid(peakFlood, peakNone) ? (peakFlood - peakNone) / plan.sizes[3] : -1, 2,
       "1.2"},
      {"extraction_17mb_vs_copy", extractMs >= 0 && copyMs > 0 ? extractMs / copyMs : -1, 2, "0.6"},
  };
  if (plan.smoke) {
    // The sizes are not the figures' own, so no figure is printed.
    std::printf("bench: smoke %s\n", runs.AllComplete() ? "passed: every run completed" : "FAILED");
    return runs.AllComplete() ? 0 : 1;
  }
  std::string missed;
  for (const Figure& figure : figures) {
    std::printf("%s: %.*f (goal %s)\n", figure.name, figure.decimals, figure.value, figure.goal);
    if (figure.value < 0 || figure.value > std::strtod(figure.goal, nullptr)) missed += std::string(" ") + figure.name;
  }
  if (missed.empty()) {
    std::printf("bench: every goal met\n");
  } else {
    std::printf("bench: goal missed:%s\n", missed.c_str());
  }
  return runs.AllComplete() && missed.empty() ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring option = argc > 1 ? argv[1] : L"";
  const long number = argc > 2 ? std::wcstol(argv[2], nullptr, 10) : 0;
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  if (option == L"--idle-program") return IdleProgram(number);
  if (option == L"--idle-polling") return IdlePolling(number);
  if (option == L"--idle-floor") return IdleFloor(number);
  if (option == L"--reader") return Reader(number);
  bool memory = false;
  bool log = false;
  for (int i = 3; i < argc; ++i) {
    memory = memory || std::wstring(argv[i]) == L"--memory";
    log = log || std::wstring(argv[i]) == L"--log";
  }
  if (option == L"--program") return Program(number, memory, log);
  if (option == L"--extract") return Extract(static_cast<int>(number));
  if (option == L"--smoke") return Orchestrate(SmokePlan());
  return Orchestrate(Plan());
}
