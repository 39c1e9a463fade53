#include "support/directory_walk.h"

namespace q760 {
namespace {

bool RemoveLink(TreeFileSystem& fs, const std::wstring& path, const TreeFileSystem::Entry& entry) {
  fs.ClearAttributes(path);
  return entry.directory ? fs.RemoveFolder(path) : fs.RemoveFile(path);
}

bool Finish(TreeFileSystem& fs, const std::wstring& folder, bool removed) {
  if (removed) {
    fs.Log("DeleteDirectory Done", folder);
  } else {
    fs.Log(" Cannot delete folder %ws!", folder);
  }
  return removed;
}

}  // namespace

bool DeleteTree(TreeFileSystem& fs, const std::wstring& folder) {
  fs.Log("DeleteDirectory Enter", folder);
  TreeFileSystem::Entry self;
  if (fs.Stat(folder, self) && self.link) {
    // The folder lies where other processes of the user can write; one that
    // was swapped for a link must not lead the deletion elsewhere.
    return Finish(fs, folder, RemoveLink(fs, folder, self));
  }
  for (const auto& entry : fs.List(folder)) {
    const std::wstring path = folder + L"\\" + entry.name;
    if (entry.link) {
      RemoveLink(fs, path, entry);
    } else if (entry.directory) {
      DeleteTree(fs, path);
    } else {
      fs.ClearAttributes(path);
      fs.RemoveFile(path);
    }
  }
  return Finish(fs, folder, fs.RemoveFolder(folder));
}

}  // namespace q760
