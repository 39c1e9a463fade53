#pragma once

// The flash tool's command line: the fixed options, then the container.

#include <string>

namespace q760 {

// Two blanks, "--boot-timeout", one, "30000", three, "-c", one, "USB1", two.
constexpr const wchar_t kDownloadToolOptions[] = L"  --boot-timeout 30000   -c USB1  ";
// The longest command line the tool can be handed, in characters.
constexpr size_t kDownloadCommandLineMax = 259;

// The options followed by `flsPath`, in double quotes when it holds a blank
// (the user's temporary folder may). False when the result would be longer
// than kDownloadCommandLineMax: a cut path would name another file.
bool BuildDownloadCommandLine(const std::wstring& flsPath, std::wstring& commandLine);

}  // namespace q760
