// The shipped 32-bit program's status record under WoW64: in the registry's
// 64-bit view, where a detection rule looks, never under WOW6432Node.
#include <gtest/gtest.h>

#include <windows.h>

#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"

namespace q760::testkit {
namespace {

constexpr const wchar_t* kRecordKey = L"SOFTWARE\\Corvane\\Q760_FWUpdateTool";

// LastAttemptStatus in the view `view` (KEY_WOW64_64KEY or _32KEY); -1 when
// the key or the value is not there.
long long StatusIn(REGSAM view) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return -1;
  DWORD status = 0, size = sizeof status, type = 0;
  const LONG read =
      ::RegQueryValueExW(key, L"LastAttemptStatus", nullptr, &type, reinterpret_cast<BYTE*>(&status), &size);
  ::RegCloseKey(key);
  return read == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long long>(status) : -1;
}

TEST(Win32Records, StatusRecordLandsInThe64BitView) {
  NoCrashDebugger();
  EXPECT_EQ(RunProduct(L"-ForFactory", 180000), 4) << "no module attached";
  EXPECT_EQ(StatusIn(KEY_WOW64_64KEY), 4);
  EXPECT_EQ(StatusIn(KEY_WOW64_32KEY), -1) << "nothing under WOW6432Node";
  // Deleted where it lies: the 64-bit view named, from either bitness.
  ASSERT_EQ(::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
  EXPECT_EQ(StatusIn(KEY_WOW64_64KEY), -1);
}

}  // namespace
}  // namespace q760::testkit
