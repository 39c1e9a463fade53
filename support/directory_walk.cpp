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

// Asks for the deletion of `node`, again while someone else holds it, until
// the walk's wait for such holders is spent.
bool Remove(TreeFileSystem& fs, TreeFileSystem::Node& node, unsigned& waitedMs) {
  for (;;) {
    const TreeFileSystem::Removal removal = fs.Remove(node);
    if (removal != TreeFileSystem::Removal::InUse) return removal == TreeFileSystem::Removal::Marked;
    if (waitedMs >= kInUseWaitMs) return false;
    fs.Pause(kInUseRetryMs);
    waitedMs += kInUseRetryMs;
  }
}

// Empties the open folder through its own handle and marks it for deletion.
bool EmptyAndRemove(TreeFileSystem& fs, TreeFileSystem::Node& folder, const std::wstring& path, unsigned& waitedMs) {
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
      Remove(fs, *child, waitedMs);
      continue;
    }
    fs.Log("DeleteDirectory Enter", childPath);
    bool removed = EmptyAndRemove(fs, *child, childPath, waitedMs);
    child.reset();  // the removal takes effect when the object is closed
    Finish(fs, childPath, removed);
  }
  return Remove(fs, folder, waitedMs);
}

}  // namespace

bool DeleteTree(TreeFileSystem& fs, const std::wstring& folder) {
  fs.Log("DeleteDirectory Enter", folder);
  bool removed = false;
  unsigned waitedMs = 0;
  {
    std::unique_ptr<TreeFileSystem::Node> root = fs.OpenRoot(folder);
    if (root && root->link) {
      // The folder lies where other processes of the user can write; one that
      // was swapped for a link must not lead the deletion elsewhere.
      removed = Remove(fs, *root, waitedMs);
    } else if (root && root->directory) {
      removed = EmptyAndRemove(fs, *root, folder, waitedMs);
    }
  }
  return Finish(fs, folder, removed);
}

}  // namespace q760
