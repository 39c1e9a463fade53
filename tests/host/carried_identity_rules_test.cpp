// Whether a carried identity kept by an earlier run may stand in for the
// container tool's reading.
#include "records/carried_identity_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace q760 {
namespace {

const std::wstring kSha = L"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(StoredCarriedIdentity, IsTakenOnlyForThisContainerAndAWholeIdentity) {
  std::wstring upper = kSha;
  upper[10] = L'A';
  std::wstring other = kSha;
  other[63] = L'0';
  struct Case {
    const char* what;
    StoredCarriedIdentity stored;
    std::wstring carried;
    StoredIdentityVerdict verdict;
  };
  const Case cases[] = {
      {"kept for this container", {kSha, L"Q760", L"81.20.0104.00"}, kSha, StoredIdentityVerdict::Usable},
      {"a header's longest texts", {kSha, std::wstring(20, L'm'), std::wstring(40, L'v')}, kSha,
       StoredIdentityVerdict::Usable},
      {"an empty module ID, as the header may hold", {kSha, L"", L"81.20.0104.00"}, kSha,
       StoredIdentityVerdict::Usable},
      {"nothing kept", {}, kSha, StoredIdentityVerdict::Absent},
      {"values without a digest", {std::nullopt, L"Q760", L"81.20.0104.00"}, kSha, StoredIdentityVerdict::Absent},
      {"another build's container", {other, L"Q760", L"81.20.0104.00"}, kSha, StoredIdentityVerdict::OtherContainer},
      {"the digest in other letters", {upper, L"Q760", L"81.20.0104.00"}, kSha,
       StoredIdentityVerdict::OtherContainer},
      {"an empty digest", {L"", L"Q760", L"81.20.0104.00"}, kSha, StoredIdentityVerdict::OtherContainer},
      {"a build without a digest of its own", {L"", L"Q760", L"81.20.0104.00"}, L"",
       StoredIdentityVerdict::OtherContainer},
      {"no version", {kSha, L"Q760", std::nullopt}, kSha, StoredIdentityVerdict::Malformed},
      {"an empty version", {kSha, L"Q760", L""}, kSha, StoredIdentityVerdict::Malformed},
      {"no module ID", {kSha, std::nullopt, L"81.20.0104.00"}, kSha, StoredIdentityVerdict::Malformed},
      {"a version longer than a header holds", {kSha, L"Q760", std::wstring(41, L'v')}, kSha,
       StoredIdentityVerdict::Malformed},
      {"a module ID longer than a header holds", {kSha, std::wstring(21, L'm'), L"81.20.0104.00"}, kSha,
       StoredIdentityVerdict::Malformed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeStoredCarriedIdentity(c.stored, c.carried), c.verdict) << c.what;
  }
}

}  // namespace
}  // namespace q760
