#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/process_runner.h"

namespace q760::testkit {

// Starts an idle process under the given executable name (for example
// "DownloadTool.exe"), from a copy of the sleeper in a folder of its own,
// or in `folder` when one is given (made when absent; a copy already there
// is started again). With `mutexName` it first makes a mutex of that name;
// with `token` it runs as that token's user.
std::unique_ptr<ChildProcess> StartIdleProcessNamed(const std::wstring& exeName, const std::wstring& folder = L"",
                                                    const std::wstring& mutexName = L"", HANDLE token = nullptr);

// The product's work folder in this prefix, without its closing backslash:
// the temporary folder followed by "vmrDrivertemp". The product ends a
// leftover flash tool only when its image lies there.
std::wstring ProductWorkFolder();

// How many running processes have this executable name (exact letter case).
int CountProcessesNamed(const std::wstring& exeName);

// How many running processes run the image at `path` (full path, letter
// case ignored).
int CountProcessesRunning(const std::wstring& path);

}  // namespace q760::testkit
