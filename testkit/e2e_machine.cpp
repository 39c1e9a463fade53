#include "testkit/e2e_machine.h"

#include <windows.h>

#include "testkit/device_nodes.h"

namespace q760::testkit {

void AttachSimpleModule() { AddDeviceNode(MakerModuleNode()); }

void NoCrashDebugger() {
  const wchar_t key[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
  const wchar_t debugger[] = L"Q760_no_crash_debugger.exe";
  ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"Debugger", REG_SZ, debugger, sizeof debugger);
  ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"Auto", REG_SZ, L"1", 2 * sizeof(wchar_t));
}

}  // namespace q760::testkit
