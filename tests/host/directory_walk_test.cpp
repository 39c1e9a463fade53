#include "support/directory_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace q760 {
namespace {

// A small in-memory tree. Paths are full ("C:\a\b"); a link records its
// target, and whatever is done to the target shows in `tree`.
class FakeTree : public TreeFileSystem {
 public:
  struct Node {
    bool directory = false;
    std::wstring linkTarget;  // non-empty: a link
    bool busy = false;        // held open: cannot be removed
  };
  std::map<std::wstring, Node> tree;
  std::vector<std::string> log;
  std::set<std::wstring> listed;

  void Dir(const std::wstring& p) { tree[p] = {true, L"", false}; }
  void File(const std::wstring& p, bool busy = false) { tree[p] = {false, L"", busy}; }
  void Link(const std::wstring& p, const std::wstring& target) {
    tree[p] = {tree.count(target) ? tree[target].directory : true, target, false};
  }

  bool Stat(const std::wstring& path, Entry& entry) override {
    auto it = tree.find(path);
    if (it == tree.end()) return false;
    entry = {path, it->second.directory, !it->second.linkTarget.empty()};
    return true;
  }
  std::vector<Entry> List(const std::wstring& folder) override {
    listed.insert(folder);
    // A link lists its target's content, as the real file system would.
    std::wstring real = folder;
    auto self = tree.find(folder);
    if (self != tree.end() && !self->second.linkTarget.empty()) real = self->second.linkTarget;
    std::vector<Entry> entries;
    const std::wstring prefix = real + L"\\";
    for (const auto& [path, node] : tree) {
      if (path.rfind(prefix, 0) != 0 || path.find(L'\\', prefix.size()) != std::wstring::npos) continue;
      entries.push_back({path.substr(prefix.size()), node.directory, !node.linkTarget.empty()});
    }
    return entries;
  }
  void ClearAttributes(const std::wstring&) override {}
  bool RemoveFile(const std::wstring& path) override {
    auto it = tree.find(path);
    if (it == tree.end() || it->second.busy) return false;
    tree.erase(it);
    return true;
  }
  bool RemoveFolder(const std::wstring& path) override {
    auto it = tree.find(path);
    if (it == tree.end()) return false;
    if (it->second.linkTarget.empty()) {
      for (const auto& [other, node] : tree)
        if (other.rfind(path + L"\\", 0) == 0) return false;  // not empty
    }
    tree.erase(it);
    return true;
  }
  void Log(const char* format, const std::wstring& path) override {
    std::string text = format;
    const auto at = text.find("%ws");
    if (at != std::string::npos) text.replace(at, 3, std::string(path.begin(), path.end()));
    log.push_back(text);
  }
};

TEST(DirectoryWalk, LinksInsideAreRemovedAsLinksAndTargetsStay) {
  FakeTree fs;
  fs.Dir(L"C:\\Windows");
  fs.File(L"C:\\Windows\\system.dll");
  fs.Dir(L"C:\\tmp\\work");
  fs.File(L"C:\\tmp\\work\\a.bin");
  fs.Link(L"C:\\tmp\\work\\junction", L"C:\\Windows");
  fs.Link(L"C:\\tmp\\work\\filelink", L"C:\\Windows\\system.dll");

  EXPECT_TRUE(DeleteTree(fs, L"C:\\tmp\\work"));
  EXPECT_EQ(fs.tree.count(L"C:\\tmp\\work"), 0u);
  EXPECT_EQ(fs.tree.count(L"C:\\Windows\\system.dll"), 1u);
  EXPECT_EQ(fs.listed.count(L"C:\\tmp\\work\\junction"), 0u);
  EXPECT_EQ(fs.log, (std::vector<std::string>{"DeleteDirectory Enter", "DeleteDirectory Done"}));
}

TEST(DirectoryWalk, FolderSwappedForALinkLosesOnlyTheLink) {
  FakeTree fs;
  fs.Dir(L"C:\\Windows");
  fs.File(L"C:\\Windows\\system.dll");
  fs.Link(L"C:\\tmp\\work", L"C:\\Windows");

  EXPECT_TRUE(DeleteTree(fs, L"C:\\tmp\\work"));
  EXPECT_EQ(fs.tree.count(L"C:\\tmp\\work"), 0u);
  EXPECT_EQ(fs.tree.count(L"C:\\Windows\\system.dll"), 1u);
  EXPECT_TRUE(fs.listed.empty());
}

TEST(DirectoryWalk, BusyFileKeepsEveryFolderAboveAndEachFailureIsLogged) {
  FakeTree fs;
  fs.Dir(L"C:\\w");
  fs.Dir(L"C:\\w\\a");
  fs.Dir(L"C:\\w\\a\\b");
  fs.File(L"C:\\w\\a\\b\\held", /*busy=*/true);
  fs.Dir(L"C:\\w\\c");
  fs.File(L"C:\\w\\c\\x");

  EXPECT_FALSE(DeleteTree(fs, L"C:\\w"));
  EXPECT_EQ(fs.tree.count(L"C:\\w\\c"), 0u);
  EXPECT_EQ(fs.tree.count(L"C:\\w\\a\\b\\held"), 1u);
  EXPECT_EQ(fs.log, (std::vector<std::string>{
                        "DeleteDirectory Enter", "DeleteDirectory Enter", "DeleteDirectory Enter",
                        " Cannot delete folder C:\\w\\a\\b!", " Cannot delete folder C:\\w\\a!",
                        "DeleteDirectory Enter", "DeleteDirectory Done", " Cannot delete folder C:\\w!"}));
}

}  // namespace
}  // namespace q760
