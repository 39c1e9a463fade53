#pragma once

// The carried firmware's identity (module ID and version) as an earlier run
// of the same build read it with the container tool, kept in the status
// record's key under the container's SHA-256 that the program carries. The
// container never changes for a build, so a later run takes the identity
// from there and starts no container tool for it. Portable: no windows.h;
// the store is records/status_record.

#include <optional>
#include <string>
#include <string_view>

namespace q760 {

// The values' names in the status record's key.
inline constexpr wchar_t kCarriedSha256Value[] = L"CarriedContainerSha256";
inline constexpr wchar_t kCarriedModuleIdValue[] = L"CarriedModuleID";
inline constexpr wchar_t kCarriedVersionValue[] = L"CarriedVersion";

// The load map's header holds no longer texts.
inline constexpr size_t kCarriedModuleIdMax = 20;
inline constexpr size_t kCarriedVersionMax = 40;

// What the key holds; a value that is absent, or not text, is empty.
struct StoredCarriedIdentity {
  std::optional<std::wstring> containerSha256;
  std::optional<std::wstring> moduleId;
  std::optional<std::wstring> version;
};

enum class StoredIdentityVerdict {
  Usable,          // kept for this very container: take it
  Absent,          // nothing kept: the first run of a build on this machine
  OtherContainer,  // kept for another container (an earlier or later build)
  Malformed,       // this container's digest, but the identity is missing or longer than a header holds
};

// Whether `stored` may stand for the container whose SHA-256 (64 lower-case
// hex digits) this program carries. Only an identity with a version is
// kept, since a run that read none reads it again.
StoredIdentityVerdict JudgeStoredCarriedIdentity(const StoredCarriedIdentity& stored,
                                                 std::wstring_view carriedSha256);

}  // namespace q760
