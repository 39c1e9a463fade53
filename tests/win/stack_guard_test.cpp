// The program's own stack protector: a function whose local array is
// overrun ends the process at once, with STATUS_STACK_BUFFER_OVERRUN, and
// never returns through the overwritten frame.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "testkit/process_runner.h"

namespace q760 {
namespace {

constexpr wchar_t kOverrunChild[] = L"Q760_STACK_GUARD_CHILD";

// Writes `count` bytes into an eight-byte local array: beyond eight they
// overwrite the guard the compiler put behind it.
__attribute__((noinline)) int FillLocalArray(size_t count) {
  char buffer[8];
  std::memset(buffer, 'A', count);
  return buffer[0];
}

// The child's part, started by the test below in a process of its own.
TEST(StackGuard, ChildOverrunsItsStack) {
  if (::GetEnvironmentVariableW(kOverrunChild, nullptr, 0) == 0) GTEST_SKIP() << "started by the case below";
  volatile size_t count = 64;
  FillLocalArray(count);
  std::puts("the overrun function returned");
  std::fflush(stdout);
}

TEST(StackGuard, AnOverrunEndsTheProcessAtOnce) {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  // Within its bounds the array is no fault.
  EXPECT_EQ(FillLocalArray(8), 'A');

  ASSERT_TRUE(::SetEnvironmentVariableW(kOverrunChild, L"1"));
  testkit::ChildProcess child;
  const bool started = child.Start(self, L"--gtest_filter=StackGuard.ChildOverrunsItsStack");
  ::SetEnvironmentVariableW(kOverrunChild, nullptr);
  ASSERT_TRUE(started);
  EXPECT_EQ(static_cast<DWORD>(child.Wait(60000)), static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN));
}

}  // namespace
}  // namespace q760
