// The shipped 32-bit program on 64-bit Windows (WoW64 under Wine, its
// 32-bit code emulated): it starts, shows its window, and Cancel ends it.
// `make test` runs this one on every change.
#include <gtest/gtest.h>

#include <windows.h>

#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

// A 32-bit process whose emulated start is slow on a busy machine.
constexpr DWORD kWindowTimeoutMs = 180000;

TEST(Win32Smoke, ShippedProgramStartsToItsWindowAndCancelEndsWithTen) {
  AttachSimpleModule();
  ChildProcess child;
  HWND window = StartProductWindow(child, L"-log", kWindowTimeoutMs);
  ASSERT_NE(window, nullptr) << "no window from " << std::string(ProductExe().begin(), ProductExe().end());
  BOOL wow64 = FALSE;
  ASSERT_TRUE(::IsWow64Process(child.Handle(), &wow64));
  EXPECT_TRUE(wow64) << "the product did not run as a 32-bit process";
  EXPECT_TRUE(ControlVisible(window, 1016));
  PressButton(window, 1016);
  EXPECT_EQ(child.Wait(60000), 10);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Click the cancel button,exit=10.");
}

}  // namespace
}  // namespace q760::testkit
