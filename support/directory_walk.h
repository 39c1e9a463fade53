#pragma once

#include <string>
#include <vector>

namespace q760 {

// What deleting a folder tree needs of a file system. The Win32 layer
// implements it over the real one; tests use a fake that can hold links
// (junctions, symbolic links), which Wine cannot make.
class TreeFileSystem {
 public:
  struct Entry {
    std::wstring name;
    bool directory = false;
    bool link = false;  // a reparse point: never entered
  };
  virtual ~TreeFileSystem() = default;
  // The folder's own kind, or false when it does not exist.
  virtual bool Stat(const std::wstring& path, Entry& entry) = 0;
  virtual std::vector<Entry> List(const std::wstring& folder) = 0;  // without "." and ".."
  virtual void ClearAttributes(const std::wstring& path) = 0;
  virtual bool RemoveFile(const std::wstring& path) = 0;
  virtual bool RemoveFolder(const std::wstring& path) = 0;  // empty folder, or a folder link itself
  virtual void Log(const char* format, const std::wstring& path) = 0;
};

// Deletes `folder` with everything in it, depth first, logging as it goes.
// A link is removed as a link and its target left alone, wherever it stands,
// including in place of `folder` itself. Returns whether `folder` is gone.
bool DeleteTree(TreeFileSystem& fs, const std::wstring& folder);

}  // namespace q760
