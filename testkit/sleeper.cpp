// Stand-in for a vendor tool left running by an earlier run: it only waits.
// Copied under the tools' names ("DownloadTool.exe", "FlsTool.exe") by tests,
// and under the program's own name as a process that merely bears it; with
// an argument it first makes a mutex of that name, as a program that wants
// to look like a running copy does.
#include <windows.h>

int main(int argc, char** argv) {
  if (argc > 1) ::CreateMutexA(nullptr, TRUE, argv[1]);
  ::Sleep(INFINITE);
  return 0;
}
