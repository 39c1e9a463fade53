#include "support/work_folder.h"

#include <windows.h>

namespace q760 {

std::wstring WorkFolderPath() {
  wchar_t base[MAX_PATH + 1] = {};
  DWORD length = ::GetTempPathW(MAX_PATH, base);
  std::wstring folder;
  if (length != 0 && length <= MAX_PATH) {
    folder.assign(base, length);  // ends in a backslash
  } else {
    length = ::GetCurrentDirectoryW(MAX_PATH, base);
    if (length == 0 || length > MAX_PATH) return L"";
    folder.assign(base, length);
    folder += L'\\';
  }
  return folder + L"vmrDrivertemp\\";
}

}  // namespace q760
