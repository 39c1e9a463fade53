#pragma once

// The module link: how this program reaches the module. It owns the serial
// AT port, the Mobile Broadband control, the connection kind and the port's
// name, and offers presence, the connection choice, the identity query and
// the reset into download mode. Every operation is synchronous, runs on the
// caller's thread and returns its result; none touches a window.

#include <windows.h>

#include <string>

#include "module/connection_kind.h"
#include "module/function_rule.h"
#include "module/mbim_control.h"
#include "module/serial_port.h"

namespace q760 {

// The module's identity as it answers the identity query.
struct ModuleInfo {
  std::wstring ModuleID;
  std::wstring FwVersion;
  std::wstring IMEI;
};

class ModuleLink {
 public:
  static constexpr int kBaudRate = 115200;

  ModuleLink() = default;
  ModuleLink(const ModuleLink&) = delete;
  ModuleLink& operator=(const ModuleLink&) = delete;

  // Presence of the module under its maker's own ID: `deviceHardId` is that
  // ID, or empty when the module is absent; clears ComPortFound. Returns the
  // last platform error code.
  DWORD GetDeviceHardID(std::wstring& deviceHardId);

  // Looks for the module's "PC UI" COM port; sets ComPortFound/ComPortName.
  DWORD FindComPort();
  // Opens ComPortName if needed and checks that "AT" gets "OK".
  bool ProbeComPort();
  // Chooses ConnectionKind: the COM port when found, else MBIM when usable
  // (only on Windows 8 or later, `osType` 2).
  bool CheckConnection(int osType);
  // Opens the found COM port if it is not open yet. A port that does not open
  // makes the identity query come back empty.
  void OpenFoundPort();

  // Reads model, version and IMEI over the chosen channel into `info`; a
  // question that gets no answer leaves its field as it was. In the
  // verification (`verifyPhase`) the MBIM query first switches the module's
  // software core dump off. Always 0.
  int GetDeviceInformation(ModuleInfo& info, bool verifyPhase);

  // The module's answers to AT+CFUN? and AT+CPIN? over the chosen channel
  // (the serial port must be open); a question that gets no answer leaves
  // its reply empty. Asks nothing without a channel.
  FunctionReplies ReadFunctionReplies();

  // Whether CheckConnection chose a channel.
  bool HasChannel() const { return ConnectionKind != Connection::NONE; }
  // Restarts the module into download mode over the chosen channel; true
  // when the command was handed to the module. No reply is awaited. The
  // model `moduleId` chooses the command.
  bool ResetModule(const std::wstring& moduleId);

  // The module's serial AT port.
  SerialPort serialPort;
  // Direct use of the Mobile Broadband service: the check and the reset.
  MbimControl mbimControl;
  int ConnectionKind = Connection::NONE;
  std::wstring ComPortName;
  bool ComPortFound = false;

 private:
  void GetDeviceInformationBySerial(ModuleInfo& info);
  void GetDeviceInformationByMbim(ModuleInfo& info, bool verifyPhase);
  FunctionReplies ReadFunctionRepliesByMbim();
  // One write, a short settle, one read; false when it went unanswered.
  bool SerialExchange(const std::string& command, std::string& reply);
  bool ResetModuleBySerial(const std::wstring& moduleId);
  bool ResetModuleByMbim(const std::wstring& moduleId);
};

}  // namespace q760
