#pragma once

#include <memory>
#include <string>
#include <vector>

namespace q760 {

// What deleting a folder tree needs of a file system, by handle: a folder
// is opened once, and its kind, its listing and its removal all come from
// that one open object, never from its path again. A check by path and a
// later use of the same path could be raced by swapping a sub-folder for a
// junction; an object held open cannot be swapped.
//
// The Win32 layer implements it over the real file system; tests use a
// fake that holds links (junctions, symbolic links), which Wine cannot make.
class TreeFileSystem {
 public:
  // One open object, opened without following a link and for listing and
  // reading its kind only, not yet for deletion: a process that has the
  // folder as its current folder (a child that has just ended) or a scanner
  // holds it without delete sharing, which an open for deletion would meet
  // at once. Closing it (destroying it) completes a removal asked for
  // through Remove.
  class Node {
   public:
    virtual ~Node() = default;
    bool directory = false;
    bool link = false;  // a reparse point, as the open object reports it: never entered
  };
  struct Entry {
    std::wstring name;
    bool directory = false;  // as listed: only decides the log lines
  };
  virtual ~TreeFileSystem() = default;
  // nullptr when there is nothing to open or it cannot be opened.
  virtual std::unique_ptr<Node> OpenRoot(const std::wstring& path) = 0;
  virtual std::unique_ptr<Node> OpenChild(Node& folder, const std::wstring& name) = 0;
  virtual std::vector<Entry> List(Node& folder) = 0;  // without "." and ".."
  enum class Removal {
    Marked,   // marked for deletion; it goes once the last handle closes
    InUse,    // someone else holds it without delete sharing, or holds a file
              // in the folder that is marked for deletion: may pass soon
    Refused,  // it cannot go (a folder not empty, no right to delete)
  };
  // Clears a file's attributes (read-only, hidden, system) and asks for the
  // open object's deletion, through the object itself (never its path).
  virtual Removal Remove(Node& node) = 0;
  // Waits before a removal that met InUse is asked for again.
  virtual void Pause(unsigned milliseconds) = 0;
  virtual void Log(const char* format, const std::wstring& path) = 0;
};

// How long one walk waits in all for objects held by someone else (a child
// that has just ended, a scanner reading a new program), and how often it
// asks again meanwhile.
constexpr unsigned kInUseWaitMs = 5000;
constexpr unsigned kInUseRetryMs = 100;

// Deletes `folder` with everything in it, depth first, logging as it goes.
// A link is removed as a link and its target left alone, wherever it stands,
// including in place of `folder` itself. Returns whether `folder` is gone.
bool DeleteTree(TreeFileSystem& fs, const std::wstring& folder);

}  // namespace q760
