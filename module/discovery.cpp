// Finding the module's AT port and choosing the channel AT commands take.

#include <string>

#include "module/connection_kind.h"
#include "module/device_list.h"
#include "module/discovery_rules.h"
#include "module/module_link.h"
#include "module/serial_queries.h"
#include "support/app_log.h"
#include "support/system_text.h"
#include "support/waits.h"

namespace q760 {

namespace {
constexpr int kProbeReplyBytes = 12;
}  // namespace

DWORD ModuleLink::FindComPort() {
  ComPortFound = false;
  PresentDeviceList devices;
  if (!devices.Opened()) return devices.OpenError();
  while (devices.Next()) {
    std::wstring id;
    devices.InstanceId(id);
    if (!IsCustomerModuleInstance(id)) continue;
    std::wstring friendlyName;
    if (!devices.FriendlyName(friendlyName)) continue;
    if (!IsAtPortFriendlyName(friendlyName)) continue;
    ComPortName = PortNameFromFriendlyName(friendlyName);
    ComPortFound = true;
    break;
  }
  return devices.LastError();
}

bool ModuleLink::ProbeComPort() {
  if (serialPort.IsOpen() == 0 && serialPort.Open(ComPortName, kBaudRate) == 0) return false;
  static const char kAt[] = "AT\r\n";  // sent with its terminating zero byte
  if (serialPort.Write(kAt, sizeof kAt) <= 1) {
    serialPort.Close();
    return false;
  }
  ::Sleep(kProbeSettleMs);
  char reply[kProbeReplyBytes];
  const int got = serialPort.Read(reply, sizeof reply);
  if (got == 0) return false;
  // The reply may carry the echo of the command before the result; an "OK"
  // anywhere will do. The port stays open either way.
  const std::wstring text = WideFromSystemCodePage(ReplyText(reply, got));
  if (text.find(L"OK") == std::wstring::npos) return false;
  APPLOG("%ws is open!", ComPortName.c_str());
  return true;
}

bool ModuleLink::CheckConnection(int osType) {
  ConnectionKind = Connection::NONE;
  FindComPort();
  if (ComPortFound) {
    // A found COM port decides alone, whatever the probe gives.
    if (ProbeComPort()) ConnectionKind = Connection::COM;
  } else if (osType == 2 && mbimControl.Check()) {
    ConnectionKind = Connection::MBIM;
  }
  if (ConnectionKind == Connection::NONE) {
    APPLOG("Can not open MBN port!");
    return false;
  }
  APPLOG("Module connected with %d ,(COM==1,MBIM==2,NONE==0)!", ConnectionKind);
  return true;
}

void ModuleLink::OpenFoundPort() {
  if (ComPortFound && !serialPort.IsOpen()) serialPort.Open(ComPortName, kBaudRate);
}

}  // namespace q760
