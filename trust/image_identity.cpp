#include "trust/image_identity.h"

#include <softpub.h>
#include <wintrust.h>

#include <cstring>

namespace q760 {
namespace {

// wintrust.dll lies outside the KnownDLLs: a load-time import would be
// looked up beside the program first, where a less privileged user may
// have put a file of that name. It is loaded from System32 only, with its
// own dependencies.
struct TrustFunctions {
  decltype(&::WinVerifyTrust) verify = nullptr;
  decltype(&::WTHelperProvDataFromStateData) providerData = nullptr;
  decltype(&::WTHelperGetProvSignerFromChain) signer = nullptr;
  decltype(&::WTHelperGetProvCertFromChain) certificate = nullptr;
};

const TrustFunctions& Trust() {
  static const TrustFunctions functions = [] {
    TrustFunctions loaded;
    // Never freed: the functions are kept for the process.
    HMODULE module = ::LoadLibraryExW(L"wintrust.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return loaded;
    loaded.verify = reinterpret_cast<decltype(&::WinVerifyTrust)>(
        reinterpret_cast<void*>(::GetProcAddress(module, "WinVerifyTrust")));
    loaded.providerData = reinterpret_cast<decltype(&::WTHelperProvDataFromStateData)>(
        reinterpret_cast<void*>(::GetProcAddress(module, "WTHelperProvDataFromStateData")));
    loaded.signer = reinterpret_cast<decltype(&::WTHelperGetProvSignerFromChain)>(
        reinterpret_cast<void*>(::GetProcAddress(module, "WTHelperGetProvSignerFromChain")));
    loaded.certificate = reinterpret_cast<decltype(&::WTHelperGetProvCertFromChain)>(
        reinterpret_cast<void*>(::GetProcAddress(module, "WTHelperGetProvCertFromChain")));
    if (!loaded.verify || !loaded.providerData || !loaded.signer || !loaded.certificate) loaded = TrustFunctions();
    return loaded;
  }();
  return functions;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
  return volume == other.volume && std::memcmp(id, other.id, sizeof id) == 0;
}

bool IdentityOfFile(HANDLE file, FileIdentity& identity) {
  // The 128-bit ID where the file system has one (ReFS needs all of it);
  // the 64-bit index otherwise.
  FILE_ID_INFO info{};
  if (::GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof info)) {
    identity.volume = info.VolumeSerialNumber;
    static_assert(sizeof identity.id == sizeof info.FileId.Identifier, "a 128-bit file ID");
    std::memcpy(identity.id, info.FileId.Identifier, sizeof identity.id);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION basic{};
  if (!::GetFileInformationByHandle(file, &basic)) return false;
  identity = FileIdentity();
  identity.volume = basic.dwVolumeSerialNumber;
  const uint64_t index = (uint64_t{basic.nFileIndexHigh} << 32) | basic.nFileIndexLow;
  std::memcpy(identity.id, &index, sizeof index);
  return true;
}

OpenImage OpenImageOf(HANDLE process) {
  OpenImage image;
  image.path.assign(32768, L'\0');
  DWORD length = static_cast<DWORD>(image.path.size());
  if (!::QueryFullProcessImageNameW(process, 0, image.path.data(), &length)) return OpenImage();
  image.path.resize(length);
  // Shared with everyone: a running image is open for execution already.
  image.file.reset(::CreateFileW(image.path.c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
  return image;
}

std::vector<uint8_t> SignerOf(const OpenImage& image) {
  const TrustFunctions& trust = Trust();
  if (trust.verify == nullptr || !image.file) return {};
  // The file is read through the open handle; the path only names it.
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.hFile = image.file.get();
  fileInfo.pcwszFilePath = image.path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  std::vector<uint8_t> subject;
  if (trust.verify(nullptr, &action, &data) == ERROR_SUCCESS) {
    CRYPT_PROVIDER_DATA* provider = trust.providerData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider != nullptr ? trust.signer(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate = signer != nullptr ? trust.certificate(signer, 0) : nullptr;
    if (certificate != nullptr && certificate->pCert != nullptr && certificate->pCert->pCertInfo != nullptr) {
      const CERT_NAME_BLOB& name = certificate->pCert->pCertInfo->Subject;
      subject.assign(name.pbData, name.pbData + name.cbData);
    }
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  trust.verify(nullptr, &action, &data);
  return subject;
}

}  // namespace q760
