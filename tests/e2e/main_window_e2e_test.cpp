// The real window against messages from other programs on the desktop.
#include <gtest/gtest.h>

#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

constexpr UINT kUpdateInfo = WM_USER + 0x101;
constexpr WPARAM kShowStatusText = 2;

TEST(MainWindowE2E, StatusTextWithAForeignPointerIsIgnored) {
  AttachSimpleModule();
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log");
  ASSERT_NE(window, nullptr);
  // Pointers that mean nothing in the program, and one into this test's own
  // memory, which the program cannot read either.
  static const wchar_t kOurs[] = L"Can not open device!";
  for (LPARAM text : {LPARAM{1}, static_cast<LPARAM>(0xdead0000u), LPARAM{-1}, reinterpret_cast<LPARAM>(kOurs)}) {
    ASSERT_TRUE(::PostMessageW(window, kUpdateInfo, kShowStatusText, text));
  }
  // Posted after them, so handled after them: a program still alive to
  // handle it has survived them.
  RequestClose(window);
  EXPECT_EQ(product.Wait(30000), 21);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Program closed forcely.");
}

}  // namespace
}  // namespace q760::testkit
