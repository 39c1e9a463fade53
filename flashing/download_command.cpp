#include "flashing/download_command.h"

namespace q760 {

bool BuildDownloadCommandLine(const std::wstring& flsPath, std::wstring& commandLine) {
  const bool quote = flsPath.find(L' ') != std::wstring::npos || flsPath.find(L'\t') != std::wstring::npos;
  std::wstring line = kDownloadToolOptions;
  line += quote ? L"\"" + flsPath + L"\"" : flsPath;
  if (line.size() > kDownloadCommandLineMax) return false;
  commandLine = line;
  return true;
}

}  // namespace q760
