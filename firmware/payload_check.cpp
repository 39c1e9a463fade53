#include "firmware/payload_check.h"

#include "support/app_log.h"
#include "trust/held_file.h"
#include "trust/work_folder.h"

namespace q760 {
namespace {

HeldPayload NotRun(const std::wstring& workFolder) {
  APPLOG("Work folder %ws is not the folder this run made and holds; nothing is run from it.", workFolder.c_str());
  return HeldPayload{};
}

}  // namespace

HeldPayload HoldPayloadFor(PayloadChild child, const std::wstring& workFolder, bool windows64) {
  // The files are opened through the folder this run made and holds, never
  // through its path: a folder put in its place is not even read.
  const HANDLE folder = HeldWorkFolder(workFolder);
  if (folder == nullptr) return NotRun(workFolder);
  HeldPayload payload;
  for (const PayloadFile& file : FilesUsedBy(child, windows64)) {
    const void* bytes = nullptr;
    size_t size = 0;
    UniqueFileHandle held;
    if (OwnResourceBytes(file.resourceType, file.resourceId, bytes, size)) {
      held = HoldIfIdentical(folder, file.fileName, bytes, size);
    }
    if (!held) {
      APPLOG("Payload file %ws is not the program's own copy; it is not run.", (workFolder + file.fileName).c_str());
      return HeldPayload{};
    }
    payload.held.push_back(std::move(held));
  }
  // The child is started by path: the path must still lead to the held
  // folder. A folder put in its place (or in place of one above it) holds
  // whatever its maker put beside the copies, and the child would load it.
  if (!WorkFolderPathStillHeld(workFolder)) return NotRun(workFolder);
  payload.identical = true;
  return payload;
}

}  // namespace q760
