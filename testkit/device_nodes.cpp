#include "testkit/device_nodes.h"

#include <windows.h>

namespace q760::testkit {
namespace {

const wchar_t kEnumRoot[] = L"SYSTEM\\CurrentControlSet\\Enum";

bool SetString(HKEY key, const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ) {
  return ::RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// REG_MULTI_SZ: each string with its terminator, then one more.
bool SetMultiString(HKEY key, const wchar_t* name, const std::wstring& first, const std::wstring& second) {
  std::wstring value = first;
  value.push_back(L'\0');
  value += second;
  value.push_back(L'\0');
  return ::RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

bool AddDeviceNode(const DeviceNode& node) {
  const std::wstring path = std::wstring(kEnumRoot) + L"\\" + node.InstanceId();
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const std::wstring hardwareId = node.enumerator + L"\\" + node.deviceId;
  const DWORD configFlags = 0;
  // Wine 8 lists every node under Enum that has a ClassGUID value, and
  // DIGCF_PRESENT filters nothing out, so the ClassGUID is what makes the
  // node appear. The rest is what a real USB node carries, so property
  // reads behave as they would on Windows.
  bool ok = SetString(key, L"ClassGUID", node.classGuid) && SetString(key, L"Class", node.className) &&
            SetMultiString(key, L"HardwareID", hardwareId + L"&REV_0100", hardwareId) &&
            SetMultiString(key, L"CompatibleIDs", node.enumerator + L"\\Class_02", node.enumerator + L"\\COMPOSITE") &&
            SetString(key, L"DeviceDesc", node.friendlyName.empty() ? L"USB device" : node.friendlyName) &&
            SetString(key, L"Mfg", L"Corvane") &&
            ::RegSetValueExW(key, L"ConfigFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&configFlags),
                             sizeof configFlags) == ERROR_SUCCESS;
  if (ok && !node.friendlyName.empty()) ok = SetString(key, L"FriendlyName", node.friendlyName);
  ::RegCloseKey(key);
  return ok;
}

bool RemoveDeviceNode(const DeviceNode& node) {
  const std::wstring device = std::wstring(kEnumRoot) + L"\\" + node.enumerator + L"\\" + node.deviceId;
  const std::wstring path = device + L"\\" + node.instance;
  if (::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str()) != ERROR_SUCCESS) return false;
  // The device-ID key goes too once its last instance is gone.
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, device.c_str());
  return true;
}

DeviceNode MakerModuleNode() {
  DeviceNode node;
  node.deviceId = L"VID_7E3A&PID_0002";
  node.instance = L"5&2F6C91A&0&3";
  node.friendlyName = L"Q760 LTE Module";
  node.classGuid = L"{36fc9e60-c465-11cf-8056-444553540000}";  // USB
  node.className = L"USB";
  return node;
}

DeviceNode FlashModeNode() {
  DeviceNode node = MakerModuleNode();
  node.deviceId = L"VID_7E3A&PID_0F10";
  node.friendlyName = L"Corvane Q760 Flash Mode";
  return node;
}

DeviceNode PcUiPortNode(const std::wstring& vidPid, const std::wstring& comPort) {
  DeviceNode node;
  node.deviceId = vidPid + L"&MI_02";
  node.instance = L"6&1B4E07D2&0&0002";
  node.friendlyName = L"Corvane Mobile Connect - PC UI Interface (" + comPort + L")";
  return node;
}

}  // namespace q760::testkit
