#include "trust/image_identity.h"

#include <cstring>

namespace q760 {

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

}  // namespace q760
