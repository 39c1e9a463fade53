#include "trust/held_file.h"

#include "trust/secure_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace q760 {

UniqueFileHandle HoldIfIdentical(HANDLE folder, const std::wstring& name, const void* expected, size_t size) {
  // Sharing for reading only: the child may still open and map the file,
  // nobody may write it, rename it or delete it while the handle is held.
  UniqueFileHandle file = OpenFileForReadingIn(folder, name);
  if (!file) return file;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      ((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) != size) {
    return UniqueFileHandle();
  }
  const auto* want = static_cast<const unsigned char*>(expected);
  std::vector<unsigned char> chunk(1 << 20);
  for (size_t done = 0; done < size;) {
    DWORD read = 0;
    const DWORD asked = static_cast<DWORD>(std::min(chunk.size(), size - done));
    if (!::ReadFile(file.get(), chunk.data(), asked, &read, nullptr) || read == 0) return UniqueFileHandle();
    if (std::memcmp(chunk.data(), want + done, read) != 0) return UniqueFileHandle();
    done += read;
  }
  return file;
}

bool OwnResourceBytes(const wchar_t* type, int id, const void*& bytes, size_t& size, HMODULE module) {
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return false;
  HGLOBAL loaded = ::LoadResource(module, found);
  size = ::SizeofResource(module, found);
  if (loaded == nullptr || size == 0) return false;
  bytes = ::LockResource(loaded);
  return bytes != nullptr;
}

}  // namespace q760
