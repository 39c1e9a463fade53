// The carried firmware's identity: the container never changes for a build,
// so the identity the container tool read once is kept in the status
// record's key under the container's SHA-256 the program carries, and a
// later run of the same build takes it from there instead of writing and
// starting the tool again.
#include "app/run/update_flow.h"
#include "firmware/container_digest.h"
#include "firmware/fls_inspection.h"
#include "flashing/verify_rule.h"
#include "records/status_record.h"
#include "support/app_log.h"
#include "support/run_mode.h"
#include "support/system_text.h"

namespace q760 {

bool UpdateFlow::TakeKeptCarriedIdentity() {
  const std::wstring sha256 = CarriedContainerSha256();
  const KeptCarriedIdentity kept = ReadKeptCarriedIdentity(sha256);
  if (kept.foreignBecause != nullptr) {
    APPLOG("The key HKLM\\%ws %s; the carried firmware's identity kept in it is not used", kStatusRecordKey,
           kept.foreignBecause);
    return false;
  }
  switch (kept.verdict) {
    case StoredIdentityVerdict::Absent:
      return false;
    case StoredIdentityVerdict::OtherContainer:
      APPLOG("The carried firmware's identity kept in the status record is another container's; it is read anew");
      return false;
    case StoredIdentityVerdict::Malformed:
      APPLOG("The carried firmware's identity kept in the status record is incomplete; it is read anew");
      return false;
    case StoredIdentityVerdict::Usable:
      break;
  }
  run_.flsInfo.FlsModuleID = kept.moduleId;
  run_.flsInfo.FlsVersion = kept.version;
  run_.facts.SetCarriedVersion(Utf8FromWide(kept.version));
  APPLOG("The carried firmware's identity as an earlier run of this build read it (container SHA-256 %ws); "
         "the container tool is not started",
         sha256.c_str());
  LogFlsIdentity(run_.flsInfo);
  return true;
}

void UpdateFlow::TakeToolsCarriedIdentity(const FlsInfo& identity) {
  run_.flsInfo = identity;
  run_.facts.SetCarriedVersion(Utf8FromWide(identity.FlsVersion));
  // Kept only when it can serve: a version not read is read again next time.
  if (!UpdateVerifiable(identity.FlsVersion)) return;
  // A check changes no key it finds foreign; the other runs remake it, as
  // for every record.
  const ForeignKey foreign = ProcessRunMode() == RunMode::Check ? ForeignKey::Leave : ForeignKey::Remake;
  LONG error = ERROR_SUCCESS;
  if (!KeepCarriedIdentity(CarriedContainerSha256(), identity.FlsModuleID, identity.FlsVersion, foreign, &error)) {
    APPLOG("The carried firmware's identity could not be kept in the status record, error=%ld",
           static_cast<long>(error));
  }
}

}  // namespace q760
