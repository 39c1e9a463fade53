#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/process_runner.h"

namespace q760::testkit {

// Starts an idle process under the given executable name (for example
// "DownloadTool.exe"), from a copy of the sleeper in a folder of its own.
std::unique_ptr<ChildProcess> StartIdleProcessNamed(const std::wstring& exeName);

// How many running processes have this executable name (exact letter case).
int CountProcessesNamed(const std::wstring& exeName);

}  // namespace q760::testkit
