#include "trust/own_image.h"

#include <psapi.h>

#include "trust/image_identity.h"

namespace q760 {
namespace {

std::wstring MappedImageName() {
  std::wstring name(32768, L'\0');
  const DWORD length = ::K32GetMappedFileNameW(::GetCurrentProcess(), ::GetModuleHandleW(nullptr), name.data(),
                                               static_cast<DWORD>(name.size()));
  name.resize(length);
  return name;
}

std::wstring FinalNtPath(HANDLE file) {
  std::wstring name(32768, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
  name.resize(length < name.size() ? length : 0);
  return name;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The mapped name is the one the image was opened by, which may be spelt
// otherwise than the normalized final path (a short 8.3 name, or a DOS
// device name where the system keeps one): then the file it names now must
// be the held one, by volume and file ID.
bool NamesTheHeldFile(const std::wstring& mapped, HANDLE held) {
  if (mapped.empty()) return false;
  // An NT name in the DOS devices' directory (backslash, two question
  // marks, backslash, then "C:\...") is the Win32 name "\\?\C:\..."; any
  // other ("\Device\...") is reached below the object root.
  const std::wstring dosDevices = L"\\?" L"?\\";
  const std::wstring win32 = mapped.rfind(dosDevices, 0) == 0 ? L"\\\\?\\" + mapped.substr(dosDevices.size())
                                                               : L"\\\\?\\GLOBALROOT" + mapped;
  UniqueFileHandle named(::CreateFileW(win32.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
  FileIdentity a, b;
  return named && IdentityOfFile(named.get(), a) && IdentityOfFile(held, b) && a == b;
}

}  // namespace

OwnImageHold HoldOwnImage(const std::wstring& path) {
  OwnImageHold hold;
  // Read sharing only: the loader and the elevation service read the file,
  // nobody may write, rename or delete it while this handle is open.
  UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  hold.mapped = MappedImageName();
  if (!file) return hold;
  hold.opened = FinalNtPath(file.get());
  if (SameText(hold.mapped, hold.opened) || NamesTheHeldFile(hold.mapped, file.get())) hold.file = std::move(file);
  return hold;
}

}  // namespace q760
