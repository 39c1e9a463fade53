#include "firmware/container_digest.h"

#include <windows.h>
#include <bcrypt.h>

#include "firmware/payload_layout.h"
#include "trust/held_file.h"

namespace q760 {

std::wstring CarriedContainerSha256() {
  // The container is the same in both payload sets.
  for (const PayloadFile& file : PayloadFiles(false)) {
    if (!IsFlsFileResource(file.resourceId)) continue;
    const void* data = nullptr;
    size_t size = 0;
    if (!OwnResourceBytes(file.resourceType, file.resourceId, data, size) || size > 0xFFFFFFFFu) return L"";
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    UCHAR digest[32] = {};
    bool ok = BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
    ok = ok && BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    ok = ok && BCRYPT_SUCCESS(::BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)),
                                               static_cast<ULONG>(size), 0));
    ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, sizeof digest, 0));
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) return L"";
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring hex;
    for (UCHAR b : digest) {
      hex.push_back(kHex[b >> 4]);
      hex.push_back(kHex[b & 15]);
    }
    return hex;
  }
  return L"";
}

}  // namespace q760
