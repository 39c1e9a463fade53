#include "records/carried_identity_rules.h"

namespace q760 {
namespace {

bool IsDigest(std::wstring_view text) {
  if (text.size() != 64) return false;
  for (wchar_t c : text) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  return true;
}

}  // namespace

StoredIdentityVerdict JudgeStoredCarriedIdentity(const StoredCarriedIdentity& stored,
                                                 std::wstring_view carriedSha256) {
  if (!stored.containerSha256) return StoredIdentityVerdict::Absent;
  // A build that knows no digest of its own can match nothing.
  if (!IsDigest(carriedSha256) || *stored.containerSha256 != carriedSha256) {
    return StoredIdentityVerdict::OtherContainer;
  }
  if (!stored.moduleId || !stored.version || stored.version->empty() || stored.version->size() > kCarriedVersionMax ||
      stored.moduleId->size() > kCarriedModuleIdMax) {
    return StoredIdentityVerdict::Malformed;
  }
  return StoredIdentityVerdict::Usable;
}

}  // namespace q760
