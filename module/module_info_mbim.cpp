// Reading the module's model, firmware version and IMEI over the MBIM
// device service, through the four functions of the MBIM library.

#include <cstring>
#include <string>

#include "module/mbim_library.h"
#include "module/mbim_queries.h"
#include "module/module_link.h"
#include "module/reply_parse.h"
#include "support/app_log.h"
#include "support/system_text.h"
#include "support/waits.h"

namespace q760 {
namespace {

constexpr int kWarmUpAttempts = 5;
constexpr DWORD kSettleMs = 100;
constexpr int kVersionAttempts = 3;
constexpr int kReplyBytes = 256;

// One exchange on an open port: send, let the module answer, fetch into a
// zeroed buffer. The results of the two calls are not looked at: a missing
// answer simply reads as an empty (or "no buffer") reply.
std::string Exchange(CMbimPort* port, const std::string& command) {
  MBIMPort_Send(port, command.data(), static_cast<int>(command.size()));
  ::Sleep(kSettleMs);
  char reply[kReplyBytes] = {};
  int length = kReplyBytes;
  MBIMPort_GetResponse(port, reply, &length);
  return std::string(reply, strnlen(reply, sizeof reply));
}

// The channel needs a first command before it answers reliably; each try
// uses a port of its own.
void WarmUpChannel() {
  for (int attempt = 0; attempt < kWarmUpAttempts; ++attempt) {
    CMbimPort* port = nullptr;
    bool answered = false;
    if (MBIM_DllOpen(&port) == 0) {
      const std::string command = MbimWarmUpCommand();
      if (MBIMPort_Send(port, command.data(), static_cast<int>(command.size())) == 0) {
        char reply[kReplyBytes] = {};
        int length = kReplyBytes;
        MBIMPort_GetResponse(port, reply, &length);
        answered = true;
        APPLOG("Locking mbim is already success:%d \n", attempt);
      }
    }
    if (port != nullptr) MBIM_DllClose(port);
    if (answered) return;
    ::Sleep(kMbimWarmUpRetryMs);
  }
}

}  // namespace

FunctionReplies ModuleLink::ReadFunctionRepliesByMbim() {
  // The identity query has warmed the channel up by now: no warm-up here, so
  // that a question asked once a second takes no more than its own answer.
  FunctionReplies replies;
  CMbimPort* port = nullptr;
  if (MBIM_DllOpen(&port) == 0) {
    replies.level = Exchange(port, MbimFunctionLevelCommand());
    replies.sim = Exchange(port, MbimSimStateCommand());
  }
  if (port != nullptr) MBIM_DllClose(port);
  return replies;
}

void ModuleLink::GetDeviceInformationByMbim(ModuleInfo& info, bool verifyPhase) {
  WarmUpChannel();

  CMbimPort* port = nullptr;
  if (MBIM_DllOpen(&port) == 0) {
    if (verifyPhase) {
      const std::string command = MbimCoreDumpOffCommand();
      Exchange(port, command);
      APPLOG("set SWcoredump:%s", command.c_str());
    }

    std::string reply = Exchange(port, MbimModelCommand());
    info.ModuleID = ModuleIdFromMbimReply(WideFromSystemCodePage(reply));
    APPLOG("Get device moduleID\xA3\xBA%s", reply.c_str());

    const std::string versionCommand = MbimVersionCommand(info.ModuleID);
    for (int attempt = 0; attempt < kVersionAttempts; ++attempt) {
      APPLOG("Locking Version At Command\xA3\xBA%s", versionCommand.c_str());
      reply = Exchange(port, versionCommand);
      info.FwVersion = InnerQuoted(WideFromSystemCodePage(reply));
      APPLOG("Locking Mbim Get device FWVersion\xA3\xBA%s", reply.c_str());
      if (!info.FwVersion.empty()) break;
      ::Sleep(kMbimVersionRetryMs);
      APPLOG("Locking Mbim Get device FWVersion Fail Retry after 1s");
    }
    if (info.FwVersion.empty()) {
      const std::string commandEx = MbimVersionCommandEx();
      for (int attempt = 0; attempt < kVersionAttempts; ++attempt) {
        APPLOG("--Locking Version At CommandEx\xA3\xBA%s", commandEx.c_str());
        reply = Exchange(port, commandEx);
        info.FwVersion = InnerQuoted(WideFromSystemCodePage(reply));
        APPLOG("Locking Mbim Get device FWVersion\xA3\xBA%s", reply.c_str());
        if (!info.FwVersion.empty()) break;
        ::Sleep(kMbimVersionRetryMs);
        APPLOG("--Locking Mbim Get device FWVersionEx Fail Retry after 1s");
      }
    }

    reply = Exchange(port, MbimImeiCommand());
    info.IMEI = InnerQuoted(WideFromSystemCodePage(reply));
    APPLOG("Get device IMEI\xA3\xBA%s", reply.c_str());
  }
  if (port != nullptr) MBIM_DllClose(port);
}

}  // namespace q760
