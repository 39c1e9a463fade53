// Runs the product the way `make demo` shows it: on the simulated module,
// with "-log". On a real display the person closes the window; under Xvfb
// the driver saves a screenshot of the window and sends it a close request.
#include <windows.h>

#include <cstdio>
#include <string>

#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"

int wmain(int argc, wchar_t** argv) {
  using namespace q760::testkit;
  const bool headless = argc > 1 && std::wstring(argv[1]) == L"--headless";
  const std::wstring screenshot = argc > 2 ? argv[2] : L"";

  AttachSimpleModule();
  ChildProcess product;
  if (!product.Start(ProductExe(), L"-log")) {
    std::fprintf(stderr, "demo: cannot start the program\n");
    return 125;
  }
  HWND window = WaitForWindow(L"Q760_FWUpdateTool_v1.0.0.11", 60000, product.Id());
  if (window == nullptr) {
    std::printf("demo: the window did not appear\n");
  } else if (headless) {
    ::Sleep(1500);  // let it paint
    if (!screenshot.empty() && SaveWindowBitmap(window, screenshot)) std::printf("demo: screenshot saved\n");
    RequestClose(window);
  } else {
    std::printf("demo: the window is open; close it (or press Cancel) to end the demo\n");
  }
  std::fflush(stdout);
  const int code = product.Wait(INFINITE);
  std::printf("demo: exit code %d\n", code);
  const std::string log = ReadFileBytes(AppLogPath());
  std::printf("demo: log C:\\CorvaneLog\\Q760_FWUpdateTool.log:\n%s", log.c_str());
  return 0;
}
