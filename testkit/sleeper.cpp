// Stand-in for a vendor tool left running by an earlier run: it only waits.
// Copied under the tools' names ("DownloadTool.exe", "FlsTool.exe") by tests,
// and under the program's own name as a process that merely bears it; with
// an argument it first makes a mutex of that name, as a program that wants
// to look like a running copy does, and with a second one (SDDL) gives the
// mutex that descriptor, as an earlier release run elevated on Windows makes
// it owned by Administrators (Wine gives a mutex made without one no owner).
#include <windows.h>
#include <sddl.h>

int main(int argc, char** argv) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (argc > 2) ::ConvertStringSecurityDescriptorToSecurityDescriptorA(argv[2], SDDL_REVISION_1, &descriptor, nullptr);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  if (argc > 1) ::CreateMutexA(descriptor != nullptr ? &attributes : nullptr, TRUE, argv[1]);
  ::Sleep(INFINITE);
  return 0;
}
