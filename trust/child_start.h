#pragma once

// The one way the elevated run starts a child: the container tool, the flash
// tool, the driver installer (installation and removal) and the system's
// command interpreter for Service mode's self-removal. The elevation prompt's
// relaunch of the program itself is the only start through the shell.
//
// An elevated run (or LocalSystem) must not hand its children anything a
// less privileged process can set:
// - never through the shell: the shell finds what runs for a program file
//   through the file class in the registry, and an elevated administrator's
//   view of it starts with the user's own hive, which the user's unelevated
//   processes may write. The child is started by its full path, as the
//   application name, with CreateProcessW;
// - an environment of the run's making: the system's variables for no user
//   (none of the user's, so not the user's PATH, nor a windir, ComSpec or
//   compatibility layer the user set), PATH the system folder, the Windows
//   folder and Wbem, TEMP and TMP the work folder;
// - exactly the handles it needs: standard handles from NUL, or for the
//   flash tool the pipe's write end as its output and error, listed for the
//   start (PROC_THREAD_ATTRIBUTE_HANDLE_LIST); no other handle of the run is
//   inherited, whatever its inheritance flag;
// - a fresh STARTUPINFOEX, never the run's own.

#include <windows.h>

#include <string>

#include "support/handles.h"

namespace q760 {

struct ChildStart {
  std::wstring application;    // full path: the application name
  std::wstring commandLine;    // the whole command line, as the child reads it
  std::wstring currentFolder;  // full path
  // TEMP and TMP; empty: the system's own.
  std::wstring tempFolder;
  // Standard output and error; nullptr: NUL. Made inheritable for this
  // start only; its flags are as before once the start is over.
  HANDLE output = nullptr;
  WORD show = SW_HIDE;
  // In a job object of its own that ends the child and everything it starts
  // once the job's last handle is closed (or the job is ended): the child
  // is started suspended and runs its first instruction only once it is in
  // the job, so nothing it starts can escape it. A child that cannot be put
  // into the job is ended and counts as not started.
  bool inKillOnCloseJob = false;
};

struct StartedChild {
  DWORD error = 0;  // the system error code when not started
  UniqueHandle process;
  UniqueHandle thread;
  DWORD processId = 0;
  // With inKillOnCloseJob: the job. Closing it ends what still runs in it.
  UniqueHandle job;
  bool Started() const { return static_cast<bool>(process); }
};

StartedChild StartChild(const ChildStart& start);

}  // namespace q760
