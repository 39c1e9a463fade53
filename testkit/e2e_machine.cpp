#include "testkit/e2e_machine.h"

#include <windows.h>

#include <memory>
#include <thread>

#include "testkit/device_nodes.h"
#include "testkit/test_paths.h"

namespace q760::testkit {

SimModule& AttachModule(const std::string& scenario) {
  // Lives until the test program ends: the product runs beside the test.
  static std::unique_ptr<SimModule> module;
  module = std::make_unique<SimModule>();
  AddDeviceNode(MakerModuleNode());
  AddDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
  module->Start(scenario, L"COM12");
  return *module;
}

void AttachSimpleModule() { AttachModule(""); }

namespace {

void ShowModuleNodes(bool normal) {
  if (normal) {
    RemoveDeviceNode(FlashModeNode());
    AddDeviceNode(MakerModuleNode());
    AddDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
  } else {
    RemoveDeviceNode(MakerModuleNode());
    RemoveDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
    AddDeviceNode(FlashModeNode());
  }
}

}  // namespace

SimModule& AttachModuleFollowingItsMode(const std::string& scenario) {
  static std::unique_ptr<SimModule> module;
  module = std::make_unique<SimModule>();
  const bool startsInDownloadMode = scenario.find("set start-mode download") != std::string::npos;
  ShowModuleNodes(!startsInDownloadMode);
  module->Start(scenario, L"COM12");
  // Watches the module until the test program ends.
  std::thread([modeFile = module->Dir() + L"\\mode", normal = !startsInDownloadMode]() mutable {
    for (;;) {
      const std::string mode = ReadFileBytes(modeFile);
      const bool nowNormal = mode.rfind("normal", 0) == 0;
      if ((nowNormal || mode.rfind("download", 0) == 0) && nowNormal != normal) {
        normal = nowNormal;
        ShowModuleNodes(normal);
      }
      ::Sleep(20);
    }
  }).detach();
  return *module;
}

SimModule& AttachModuleInDownloadMode(const std::string& scenario) {
  return AttachModuleFollowingItsMode("set start-mode download\n" + scenario);
}

bool PlugAdapter(bool online) {
  wchar_t dir[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"Q760_POWER_SUPPLY_DIR", dir, MAX_PATH) == 0) return false;
  std::wstring path = L"Z:";
  for (const wchar_t* p = dir; *p != 0; ++p) path += (*p == L'/') ? L'\\' : *p;
  return WriteFileBytes(path + L"\\AC\\online", online ? "1\n" : "0\n");
}

void NoCrashDebugger() {
  const wchar_t key[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
  const wchar_t debugger[] = L"Q760_no_crash_debugger.exe";
  ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"Debugger", REG_SZ, debugger, sizeof debugger);
  ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"Auto", REG_SZ, L"1", 2 * sizeof(wchar_t));
}

}  // namespace q760::testkit
