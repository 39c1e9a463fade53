#pragma once

#include <string>

namespace q760::testkit {

// A device node as Windows keeps it under
// HKLM\SYSTEM\CurrentControlSet\Enum\<enumerator>\<deviceId>\<instance>.
// Its instance ID is "<enumerator>\<deviceId>\<instance>".
struct DeviceNode {
  std::wstring enumerator = L"USB";
  std::wstring deviceId;      // e.g. L"VID_7E3A&PID_0002" or L"VID_6B1D&PID_4A72&MI_02"
  std::wstring instance;      // e.g. L"5&1A2B3C4D&0&2"
  std::wstring friendlyName;  // empty: no FriendlyName value at all
  // Device setup class; the default is the Ports class (COM and LPT ports).
  std::wstring classGuid = L"{4d36e978-e325-11ce-bfc1-08002be10318}";
  std::wstring className = L"Ports";

  std::wstring InstanceId() const { return enumerator + L"\\" + deviceId + L"\\" + instance; }
};

// Writes the node into this prefix's registry so that Wine's SetupAPI lists
// it among the present devices (SetupDiGetClassDevs with DIGCF_ALLCLASSES |
// DIGCF_PRESENT) of every process started afterwards, with its instance ID
// and friendly name. Returns success.
bool AddDeviceNode(const DeviceNode& node);

// Removes the node again (the device was unplugged). Returns success.
bool RemoveDeviceNode(const DeviceNode& node);

// Ready-made nodes of the module.
// The module under its maker's own USB ID: what the presence check looks for.
DeviceNode MakerModuleNode();
// The module in download mode: the flash-mode device that the stand-in
// driver package's INF (testkit/standins/driver_package) serves.
DeviceNode FlashModeNode();
// A customer-branded module's AT port, e.g. PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12").
DeviceNode PcUiPortNode(const std::wstring& vidPid, const std::wstring& comPort);

}  // namespace q760::testkit
