#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/handles.h"

namespace q760 {

// Which file an open handle names, as the file system knows it: the
// volume's serial number and the file ID. Two paths (or two hard links) of
// one file agree; a copy of it does not.
struct FileIdentity {
  uint64_t volume = 0;
  uint8_t id[16] = {};
  bool operator==(const FileIdentity& other) const;
};
bool IdentityOfFile(HANDLE file, FileIdentity& identity);

// The image file of `process` (opened with at least
// PROCESS_QUERY_LIMITED_INFORMATION), open for reading its identity and
// signature, with the path it was found at; an invalid handle when it
// cannot be found or opened.
struct OpenImage {
  UniqueFileHandle file;
  std::wstring path;
};
OpenImage OpenImageOf(HANDLE process);

// The subject of the certificate that signed the open file, when its
// Authenticode signature verifies to a trusted root (wintrust.dll, loaded
// from System32 at the first call). Empty when the file is not signed, its
// signature does not verify, or it could not be checked. Revocation is not
// looked up: no network is waited for at a start.
std::vector<uint8_t> SignerOf(const OpenImage& image);

}  // namespace q760
