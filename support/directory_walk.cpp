#include "support/directory_walk.h"

namespace q760 {
namespace {

bool Finish(TreeFileSystem& fs, const std::wstring& folder, bool removed) {
  if (removed) {
    fs.Log("DeleteDirectory Done", folder);
  } else {
    fs.Log(" Cannot delete folder %ws!", folder);
  }
  return removed;
}

// Empties the open folder through its own handle and marks it for deletion.
bool EmptyAndRemove(TreeFileSystem& fs, TreeFileSystem::Node& folder, const std::wstring& path) {
  for (const auto& entry : fs.List(folder)) {
    const std::wstring childPath = path + L"\\" + entry.name;
    std::unique_ptr<TreeFileSystem::Node> child = fs.OpenChild(folder, entry.name);
    if (!child) {
      // Held open by someone else, or gone meanwhile: it stays, and so
      // does this folder.
      if (entry.directory) {
        fs.Log("DeleteDirectory Enter", childPath);
        Finish(fs, childPath, false);
      }
      continue;
    }
    if (child->link || !child->directory) {
      fs.Remove(*child);
      continue;
    }
    fs.Log("DeleteDirectory Enter", childPath);
    bool removed = EmptyAndRemove(fs, *child, childPath);
    child.reset();  // the removal takes effect when the object is closed
    Finish(fs, childPath, removed);
  }
  return fs.Remove(folder);
}

}  // namespace

bool DeleteTree(TreeFileSystem& fs, const std::wstring& folder) {
  fs.Log("DeleteDirectory Enter", folder);
  bool removed = false;
  {
    std::unique_ptr<TreeFileSystem::Node> root = fs.OpenRoot(folder);
    if (root && root->link) {
      // The folder lies where other processes of the user can write; one that
      // was swapped for a link must not lead the deletion elsewhere.
      removed = fs.Remove(*root);
    } else if (root && root->directory) {
      removed = EmptyAndRemove(fs, *root, folder);
    }
  }
  return Finish(fs, folder, removed);
}

}  // namespace q760
