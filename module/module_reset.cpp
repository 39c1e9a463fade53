// Restarting the module into download mode when the flash tool asks for it:
// one command over the channel CheckConnection chose; no reply is read.

#include "module/connection_kind.h"
#include "module/mbim_queries.h"
#include "module/module_link.h"
#include "support/app_log.h"

namespace q760 {
namespace {
// Each goes out with its zero byte.
constexpr char kSerialSwReset[] = "at@xl1:sw_reset()\r\n";  // 20 bytes
constexpr char kSerialCfunReset[] = "AT+CFUN=15\r\n";       // 13 bytes
static_assert(sizeof kSerialSwReset == 20 && sizeof kSerialCfunReset == 13, "zero byte included");
}  // namespace

bool ModuleLink::ResetModule(const std::wstring& moduleId) {
  if (ConnectionKind == Connection::COM) return ResetModuleBySerial(moduleId);
  if (ConnectionKind == Connection::MBIM) return ResetModuleByMbim(moduleId);
  return false;  // no channel: the caller tells the user
}

bool ModuleLink::ResetModuleBySerial(const std::wstring& moduleId) {
  APPLOG("Reset Module By Serial Enter!");
  if (serialPort.IsOpen() == 0) return false;
  const bool t290 = IsT290(moduleId);
  const int written = t290 ? serialPort.Write(kSerialSwReset, sizeof kSerialSwReset)
                           : serialPort.Write(kSerialCfunReset, sizeof kSerialCfunReset);
  const bool sent = written > 1;
  // The module restarts; its port goes away with it.
  serialPort.Close();
  APPLOG("Reset Module By Serial Done!");
  return sent;
}

bool ModuleLink::ResetModuleByMbim(const std::wstring& moduleId) {
  APPLOG("ResetModuleByMbim Enter!");
  bool reset = false;
  if (IsT290(moduleId)) {
    reset = mbimControl.Reset(MbimControl::Mode::ResetSwReset);
    APPLOG("ResetMbim for T290!");
  } else {
    reset = mbimControl.Reset(MbimControl::Mode::ResetCfun);
    APPLOG("ResetMbim by at+cfun=15!");
  }
  APPLOG("ResetModuleByMbim Done!");
  return reset;
}

}  // namespace q760
