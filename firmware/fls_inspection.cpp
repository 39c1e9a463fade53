// The carried firmware's identity: the container tool unpacks the container
// in the work folder, and the load map's header names module and version.
#include "firmware/fls_inspection.h"

#include <windows.h>

#include "firmware/fls_head.h"
#include "firmware/payload_check.h"
#include "support/app_log.h"
#include "support/handles.h"
#include "support/system_text.h"
#include "trust/child_start.h"
#include "support/waits.h"

namespace q760 {
namespace {


// The first entry of the unpacked folder, in the file system's order, whose
// name marks it as the load map; empty when there is none.
std::wstring FindLoadMap(const std::wstring& workFolder) {
  const std::wstring folder = workFolder + kFlsUnpackFolder;
  WIN32_FIND_DATAW found{};
  UniqueFindHandle search(::FindFirstFileW((folder + L"*.*").c_str(), &found));
  if (!search) return {};
  do {
    if (IsLoadMapName(found.cFileName)) return folder + found.cFileName;
  } while (::FindNextFileW(search.get(), &found));
  return {};
}

}  // namespace

InspectionOutcome InspectFls(const std::wstring& workFolder) {
  // The tool and the container it unpacks, as written (the same two files
  // in both sets), held until the tool has ended.
  const HeldPayload payload = HoldPayloadFor(PayloadChild::ContainerTool, workFolder, true);
  if (!payload.identical) {
    InspectionOutcome outcome;
    outcome.kind = InspectionOutcome::Kind::ToolNotStarted;
    return outcome;
  }
  ChildStart start;
  start.application = workFolder + kFlsToolName;
  start.commandLine = kFlsToolCommandLine;
  start.currentFolder = workFolder;
  start.tempFolder = workFolder;
  StartedChild started = StartChild(start);
  if (!started.Started()) {
    InspectionOutcome outcome;
    outcome.kind = InspectionOutcome::Kind::ToolNotStarted;
    return outcome;
  }
  {
    const UniqueHandle process = std::move(started.process);
    if (::WaitForSingleObject(process.get(), kFlsToolWaitMs) == WAIT_TIMEOUT) {
      // Still running after the wait: this very process is ended (by its
      // handle, so no other process of that name is touched, wherever it
      // lies), and whatever it unpacked is used. Its end is awaited briefly
      // so that it no longer writes the load map being read.
      APPLOG("FlsTool still running after %u ms: ended", static_cast<unsigned>(kFlsToolWaitMs));
      ::TerminateProcess(process.get(), 1);
      ::WaitForSingleObject(process.get(), kFlsToolEndWaitMs);
    }
  }
  return ReadFlsHead(FindLoadMap(workFolder));
}

InspectionOutcome ReadFlsHead(const std::wstring& loadMapPath) {
  // By its wide path: the work folder lies under the user's temporary
  // folder, whose name may hold characters the OEM code page lacks. Only
  // read, so opened for reading, and with full sharing: a container tool
  // that is still ending may yet hold the file open for writing.
  UniqueFileHandle file(loadMapPath.empty()
                            ? INVALID_HANDLE_VALUE
                            : ::CreateFileW(loadMapPath.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    APPLOG("Cannot read fls head!");
    return InspectionOutcome{};
  }
  unsigned char head[kFlsHeadSize] = {};
  DWORD read = 0;
  LARGE_INTEGER offset{};
  offset.QuadPart = kFlsHeadOffset;
  if (::SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN)) {
    ::ReadFile(file.get(), head, sizeof head, &read, nullptr);
  }
  const FlsHeadText text = ParseFlsHead(head, read);
  InspectionOutcome outcome;
  outcome.kind = InspectionOutcome::Kind::Read;
  outcome.identity.FlsVersion = WideFromSystemCodePage(text.version);
  outcome.identity.FlsModuleID = WideFromSystemCodePage(text.moduleId);
  APPLOG("Get fls FWversion:%ws,ModuleID\xA3\xBA%ws", outcome.identity.FlsVersion.c_str(),
         outcome.identity.FlsModuleID.c_str());
  return outcome;
}

}  // namespace q760
