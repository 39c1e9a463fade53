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
// PROCESS_QUERY_LIMITED_INFORMATION), open for reading its identity, with
// the path it was found at; an invalid handle when it
// cannot be found or opened.
struct OpenImage {
  UniqueFileHandle file;
  std::wstring path;
};
OpenImage OpenImageOf(HANDLE process);

}  // namespace q760
