// Stand-in for a vendor tool left running by an earlier run: it only waits.
// Copied under the tools' names ("DownloadTool.exe", "FlsTool.exe") by tests.
#include <windows.h>

int main() {
  ::Sleep(INFINITE);
  return 0;
}
