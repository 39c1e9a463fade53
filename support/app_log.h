#pragma once

#include <cstdio>
#include <string>

#include <windows.h>

namespace q760 {

// The program's diagnostic log. Records are written only when "-log" was
// given; each is flushed before Write returns, so the file is complete
// whenever the process ends. Writers on any thread are serialised.
class AppLog {
 public:
  static AppLog& Instance();

  void SetPath(const std::string& path);
  // Whether this run may make the log folder, or claim (and, when another
  // party's, move aside) the one it finds: only an elevated run may. Any
  // other run writes into the file only where its own rights let it, and
  // makes nothing. Set before Enable; true until then.
  void SetMayPrepareFolder(bool may) { mayPrepareFolder_ = may; }
  void Enable(bool enable);
  void Write(int level, const char* format, ...);

  // The text of the last record this thread wrote (or would have written,
  // with the log off): the exit point reports the run's exit line from it,
  // since each exit line is written by the thread that ends the run, right
  // before it does.
  static std::string LastRecordOnThisThread();

  AppLog(const AppLog&) = delete;
  AppLog& operator=(const AppLog&) = delete;

 private:
  AppLog();
  void OpenFile();

  std::string path_ = "C:\\CorvaneLog\\Q760_FWUpdateTool.log";
  FILE* file_ = nullptr;
  int threshold_ = 4;
  bool initialised_ = false;
  bool started_ = false;
  HANDLE lock_ = nullptr;  // auto-reset event, signalled when free; lives as long as the process
  bool enabled_ = false;
  bool mayPrepareFolder_ = true;
};

// Shorthand used across the program: every message but two goes at level 4.
#define APPLOG(...) ::q760::AppLog::Instance().Write(4, __VA_ARGS__)

}  // namespace q760
