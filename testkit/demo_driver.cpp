// Runs the product the way `make demo` shows it: a whole update of the
// simulated module, with "-log".
//
//   demo_driver.exe --headless DIR   Factory mode, no one at the keyboard:
//                                    screenshots of the window when it first
//                                    shows, during the download and when the
//                                    update is verified, as DIR\1-start.bmp,
//                                    DIR\2-download.bmp, DIR\3-verified.bmp
//   demo_driver.exe                  Normal mode on your display: read the
//                                    warning, press Next, watch it go
//
// Then it prints the exit code and the log.
#include <windows.h>

#include <cstdio>
#include <string>

#include "testkit/device_nodes.h"
#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/sim_module_control.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"
#include "testkit/standins/standin_settings.h"

namespace {

using namespace q760::testkit;

constexpr int kStatusLine = 1000;

bool StatusStartsWith(HWND window, const std::wstring& text) {
  return ControlText(window, kStatusLine).rfind(text, 0) == 0;
}

// Waits for `text` at the start of the status line while the product runs.
bool WaitForStatus(ChildProcess& product, HWND window, const std::wstring& text, DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (product.Running() && ::GetTickCount64() < end) {
    if (StatusStartsWith(window, text)) return true;
    ::Sleep(20);
  }
  return false;
}

void Shot(HWND window, const std::wstring& dir, const wchar_t* name) {
  if (!dir.empty() && SaveWindowBitmap(window, dir + L"\\" + name)) std::printf("demo: screenshot %ls\n", name);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool headless = argc > 1 && std::wstring(argv[1]) == L"--headless";
  const std::wstring shots = argc > 2 ? argv[2] : L"";

  // The notebook: the module's device nodes and the simulated module on
  // COM12, which the flash tool stand-in finds through its folder.
  AddDeviceNode(MakerModuleNode());
  AddDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
  SimModule module;
  if (!module.Start("set reset-silence never\nset flash-return 1500\n", L"COM12")) {
    std::fprintf(stderr, "demo: the simulated module did not start\n");
    return 125;
  }
  standin::SetSetting(L"Q760_SIM_MODULE_DIR", module.Dir().c_str());
  NoCrashDebugger();

  ChildProcess product;
  if (!product.Start(ProductExe(), headless ? L"-ForFactory -log" : L"-log")) {
    std::fprintf(stderr, "demo: cannot start the program\n");
    return 125;
  }
  HWND window = WaitForWindow(L"Q760_FWUpdateTool_v1.0.0.11", 60000, product.Id());
  if (window == nullptr) {
    std::printf("demo: the window did not appear\n");
  } else if (headless) {
    ::Sleep(300);  // let it paint
    Shot(window, shots, L"1-start.bmp");
    if (WaitForStatus(product, window, L"Downloading...", 120000)) {
      ::Sleep(400);
      Shot(window, shots, L"2-download.bmp");
    }
    if (WaitForStatus(product, window, L"Verify OK", 120000)) {
      ::Sleep(300);
      Shot(window, shots, L"3-verified.bmp");
    }
  } else {
    std::printf("demo: read the warning and press Next; the window closes itself when the update is done\n");
  }
  std::fflush(stdout);
  const int code = product.Wait(headless ? 300000 : INFINITE);
  std::printf("demo: exit code %d\n", code);
  const std::string log = ReadFileBytes(AppLogPath());
  std::printf("demo: log C:\\CorvaneLog\\Q760_FWUpdateTool.log:\n%s", log.c_str());
  std::fflush(stdout);
  return code == 0 ? 0 : 1;
}
