// Reading the module's model, firmware version and IMEI.

#include <string>

#include "module/connection_kind.h"
#include "module/module_link.h"
#include "module/reply_parse.h"
#include "module/serial_queries.h"
#include "support/app_log.h"
#include "support/system_text.h"
#include "support/waits.h"

namespace q760 {

namespace {
constexpr int kReplyBytes = 256;
}  // namespace

int ModuleLink::GetDeviceInformation(ModuleInfo& info, bool verifyPhase) {
  APPLOG("Get Device Information Enter");
  if (ConnectionKind == Connection::COM) {
    GetDeviceInformationBySerial(info);
  } else if (ConnectionKind == Connection::MBIM) {
    GetDeviceInformationByMbim(info, verifyPhase);
  }
  APPLOG("Get Device Information Done");
  return 0;
}

bool ModuleLink::SerialExchange(const std::string& command, std::string& reply) {
  reply.clear();
  if (serialPort.Write(command.data(), static_cast<int>(command.size())) <= 1) return false;
  ::Sleep(kQuerySettleMs);
  char buffer[kReplyBytes];
  const int got = serialPort.Read(buffer, sizeof buffer);
  if (got == 0) return false;
  reply = ReplyText(buffer, got);
  return true;
}

FunctionReplies ModuleLink::ReadFunctionReplies() {
  FunctionReplies replies;
  if (ConnectionKind == Connection::MBIM) return ReadFunctionRepliesByMbim();
  if (ConnectionKind != Connection::COM) return replies;
  if (!SerialExchange(SerialFunctionLevelCommand(), replies.level)) replies.level.clear();
  if (!SerialExchange(SerialSimStateCommand(), replies.sim)) replies.sim.clear();
  return replies;
}

void ModuleLink::GetDeviceInformationBySerial(ModuleInfo& info) {
  // A question that gets no answer leaves its field as it was; the next one
  // is asked all the same.
  std::string reply;
  if (SerialExchange(SerialModelCommand(), reply)) {
    info.ModuleID = FirstQuotedItem(WideFromSystemCodePage(reply));
    APPLOG("Get device ModuleID\xA3\xBA%s", reply.c_str());
  }
  if (SerialExchange(SerialVersionCommand(info.ModuleID), reply)) {
    info.FwVersion = InnerQuoted(WideFromSystemCodePage(reply));
    APPLOG("Get device FWVersion\xA3\xBA%s", reply.c_str());
  }
  if (SerialExchange(SerialImeiCommand(), reply)) {
    info.IMEI = InnerQuoted(WideFromSystemCodePage(reply));
    APPLOG("Get device IMEI\xA3\xBA%s", reply.c_str());
  }
}

}  // namespace q760
