#include "support/directory_walk.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace q760 {
namespace {

// A small in-memory file system with object identity, as a real one has:
// names lead to objects, an open node keeps its object whatever later
// happens to the name. A link records the path of its target.
class FakeTree : public TreeFileSystem {
 public:
  struct Object {
    bool directory = false;
    std::wstring linkTarget;  // non-empty: a link
    bool busy = false;        // held open by someone else without delete sharing
    std::map<std::wstring, int> children;
    // Held by someone else without delete sharing, but open for listing:
    // the next this many removals meet it in use (-1: all of them).
    int inUseFor = 0;
  };
  std::vector<Object> objects{Object{true, L"", false, {}}};  // 0: the volume "C:"
  std::vector<std::string> log;
  std::set<int> listed;
  unsigned pausedMs = 0;
  // Runs right after the walk opened a child: an attacker's move.
  std::function<void(const std::wstring& name)> afterOpenChild;

  int Find(const std::wstring& path) const {
    int at = 0;
    size_t start = path.find(L'\\');
    while (start != std::wstring::npos) {
      const size_t end = path.find(L'\\', start + 1);
      const std::wstring part = path.substr(start + 1, end == std::wstring::npos ? end : end - start - 1);
      auto it = objects[at].children.find(part);
      if (it == objects[at].children.end()) return -1;
      at = it->second;
      start = end;
    }
    return at;
  }
  bool Exists(const std::wstring& path) const { return Find(path) >= 0; }
  int Add(const std::wstring& path, Object object) {
    const size_t slash = path.rfind(L'\\');
    const int parent = Find(path.substr(0, slash));
    objects.push_back(std::move(object));
    const int id = static_cast<int>(objects.size()) - 1;
    objects[parent].children[path.substr(slash + 1)] = id;
    return id;
  }
  void Dir(const std::wstring& p) { Add(p, Object{true, L"", false, {}}); }
  void File(const std::wstring& p, bool busy = false) { Add(p, Object{false, L"", busy, {}}); }
  void Link(const std::wstring& p, const std::wstring& target) {
    const int t = Find(target);
    Add(p, Object{t < 0 || objects[t].directory, target, false, {}});
  }
  // Gives the object at `path` another name and puts a link where it was.
  void SwapForLink(const std::wstring& path, const std::wstring& newName, const std::wstring& target) {
    const size_t slash = path.rfind(L'\\');
    const int parent = Find(path.substr(0, slash));
    const int id = objects[parent].children.at(path.substr(slash + 1));
    objects[parent].children.erase(path.substr(slash + 1));
    objects[parent].children[newName] = id;
    Link(path, target);
  }

  class FakeNode : public Node {
   public:
    FakeNode(FakeTree& fs, int id) : fs_(fs), id_(id) {
      directory = fs.objects[id].directory;
      link = !fs.objects[id].linkTarget.empty();
    }
    // Deletion on close, wherever the object's name now is.
    ~FakeNode() override {
      if (!remove_) return;
      for (auto& object : fs_.objects) {
        for (auto it = object.children.begin(); it != object.children.end(); ++it) {
          if (it->second == id_) {
            object.children.erase(it);
            return;
          }
        }
      }
    }
    FakeTree& fs_;
    int id_;
    bool remove_ = false;
  };

  std::unique_ptr<Node> OpenRoot(const std::wstring& path) override {
    const int id = Find(path);
    if (id < 0 || objects[id].busy) return nullptr;
    return std::make_unique<FakeNode>(*this, id);
  }
  std::unique_ptr<Node> OpenChild(Node& folder, const std::wstring& name) override {
    auto& parent = objects[static_cast<FakeNode&>(folder).id_];
    auto it = parent.children.find(name);
    if (it == parent.children.end() || objects[it->second].busy) return nullptr;
    auto node = std::make_unique<FakeNode>(*this, it->second);
    if (afterOpenChild) afterOpenChild(name);
    return node;
  }
  std::vector<Entry> List(Node& folder) override {
    const int id = static_cast<FakeNode&>(folder).id_;
    listed.insert(id);
    std::vector<Entry> entries;
    for (const auto& [name, child] : objects[id].children) entries.push_back({name, objects[child].directory});
    return entries;
  }
  Removal Remove(Node& node) override {
    auto& fake = static_cast<FakeNode&>(node);
    Object& object = objects[fake.id_];
    if (object.inUseFor != 0) {
      if (object.inUseFor > 0) --object.inUseFor;
      return Removal::InUse;
    }
    if (object.directory && object.linkTarget.empty() && !object.children.empty()) return Removal::Refused;
    fake.remove_ = true;
    return Removal::Marked;
  }
  void Pause(unsigned milliseconds) override { pausedMs += milliseconds; }
  void Log(const char* format, const std::wstring& path) override {
    std::string text = format;
    const auto at = text.find("%ws");
    if (at != std::string::npos) text.replace(at, 3, std::string(path.begin(), path.end()));
    log.push_back(text);
  }
};

// A folder outside the walk that must survive it.
void MakeVictim(FakeTree& fs) {
  fs.Dir(L"C:\\Windows");
  fs.File(L"C:\\Windows\\system.dll");
}

TEST(DirectoryWalk, LinksInsideAreRemovedAsLinksAndTargetsStay) {
  FakeTree fs;
  MakeVictim(fs);
  fs.Dir(L"C:\\tmp");
  fs.Dir(L"C:\\tmp\\work");
  fs.File(L"C:\\tmp\\work\\a.bin");
  fs.Link(L"C:\\tmp\\work\\junction", L"C:\\Windows");
  fs.Link(L"C:\\tmp\\work\\filelink", L"C:\\Windows\\system.dll");
  const int windows = fs.Find(L"C:\\Windows");

  EXPECT_TRUE(DeleteTree(fs, L"C:\\tmp\\work"));
  EXPECT_FALSE(fs.Exists(L"C:\\tmp\\work"));
  EXPECT_TRUE(fs.Exists(L"C:\\Windows\\system.dll"));
  EXPECT_EQ(fs.listed.count(windows), 0u);
  EXPECT_EQ(fs.log, (std::vector<std::string>{"DeleteDirectory Enter", "DeleteDirectory Done"}));
}

TEST(DirectoryWalk, FolderSwappedForALinkLosesOnlyTheLink) {
  FakeTree fs;
  MakeVictim(fs);
  fs.Dir(L"C:\\tmp");
  fs.Link(L"C:\\tmp\\work", L"C:\\Windows");

  EXPECT_TRUE(DeleteTree(fs, L"C:\\tmp\\work"));
  EXPECT_FALSE(fs.Exists(L"C:\\tmp\\work"));
  EXPECT_TRUE(fs.Exists(L"C:\\Windows\\system.dll"));
  EXPECT_TRUE(fs.listed.empty());
}

// The race a check by path loses: the sub-folder is a real folder when it
// is looked at ("not a link"), and is swapped for a junction to another
// folder right after. A walk that then listed or deleted by path would
// empty the other folder; the walk by handle lists and deletes only the
// object it opened.
TEST(DirectoryWalk, SubFolderSwappedForAJunctionAfterItsOpenLeadsNowhere) {
  FakeTree fs;
  MakeVictim(fs);
  fs.Dir(L"C:\\tmp");
  fs.Dir(L"C:\\tmp\\work");
  fs.Dir(L"C:\\tmp\\work\\sub");
  fs.File(L"C:\\tmp\\work\\sub\\own.bin");
  const int sub = fs.Find(L"C:\\tmp\\work\\sub");
  const int windows = fs.Find(L"C:\\Windows");
  fs.afterOpenChild = [&](const std::wstring& name) {
    if (name == L"sub") fs.SwapForLink(L"C:\\tmp\\work\\sub", L"moved", L"C:\\Windows");
    fs.afterOpenChild = nullptr;
  };

  DeleteTree(fs, L"C:\\tmp\\work");
  EXPECT_TRUE(fs.Exists(L"C:\\Windows\\system.dll"));
  EXPECT_EQ(fs.listed.count(windows), 0u);
  EXPECT_EQ(fs.listed.count(sub), 1u);
  EXPECT_TRUE(fs.objects[sub].children.empty());  // its own file went
}

TEST(DirectoryWalk, HeldEntriesKeepEveryFolderAboveAndEachFailureIsLogged) {
  FakeTree fs;
  fs.Dir(L"C:\\w");
  fs.Dir(L"C:\\w\\a");
  fs.Dir(L"C:\\w\\a\\b");
  fs.File(L"C:\\w\\a\\b\\held", /*busy=*/true);
  fs.Dir(L"C:\\w\\c");
  fs.File(L"C:\\w\\c\\x");
  fs.Add(L"C:\\w\\d", FakeTree::Object{true, L"", /*busy=*/true, {}});

  EXPECT_FALSE(DeleteTree(fs, L"C:\\w"));
  EXPECT_FALSE(fs.Exists(L"C:\\w\\c"));
  EXPECT_TRUE(fs.Exists(L"C:\\w\\a\\b\\held"));
  EXPECT_EQ(fs.log, (std::vector<std::string>{
                        "DeleteDirectory Enter", "DeleteDirectory Enter", "DeleteDirectory Enter",
                        " Cannot delete folder C:\\w\\a\\b!", " Cannot delete folder C:\\w\\a!",
                        "DeleteDirectory Enter", "DeleteDirectory Done", "DeleteDirectory Enter",
                        " Cannot delete folder C:\\w\\d!", " Cannot delete folder C:\\w!"}));
}

// A child that has just ended still has the folder as its current folder,
// a scanner still reads a new file: each holder lets go after a while, and
// the walk asks again until then. One that never lets go costs the walk a
// bounded wait in all, however many objects it holds, and the usual line.
TEST(DirectoryWalk, ObjectsHeldForAMomentGoOnceLetGoAndTheWaitIsBounded) {
  FakeTree fs;
  fs.Dir(L"C:\\w");
  fs.Dir(L"C:\\w\\sub");
  fs.File(L"C:\\w\\sub\\scanned.exe");
  fs.objects[fs.Find(L"C:\\w")].inUseFor = 12;
  fs.objects[fs.Find(L"C:\\w\\sub\\scanned.exe")].inUseFor = 3;
  EXPECT_TRUE(DeleteTree(fs, L"C:\\w"));
  EXPECT_FALSE(fs.Exists(L"C:\\w"));
  EXPECT_EQ(fs.pausedMs, 15 * kInUseRetryMs);
  EXPECT_EQ(fs.log, (std::vector<std::string>{"DeleteDirectory Enter", "DeleteDirectory Enter",
                                              "DeleteDirectory Done", "DeleteDirectory Done"}));

  FakeTree held;
  held.Dir(L"C:\\w");
  for (const wchar_t* name : {L"C:\\w\\a", L"C:\\w\\b", L"C:\\w\\c"}) {
    held.File(name);
    held.objects[held.Find(name)].inUseFor = -1;
  }
  EXPECT_FALSE(DeleteTree(held, L"C:\\w"));
  EXPECT_EQ(held.pausedMs, kInUseWaitMs);
  EXPECT_TRUE(held.Exists(L"C:\\w\\c"));
  EXPECT_EQ(held.log, (std::vector<std::string>{"DeleteDirectory Enter", " Cannot delete folder C:\\w!"}));
}

TEST(DirectoryWalk, MissingFolderOrAFileInItsPlaceIsNotRemoved) {
  FakeTree fs;
  fs.File(L"C:\\plain");
  EXPECT_FALSE(DeleteTree(fs, L"C:\\never"));
  EXPECT_FALSE(DeleteTree(fs, L"C:\\plain"));
  EXPECT_TRUE(fs.Exists(L"C:\\plain"));
}

}  // namespace
}  // namespace q760
