#pragma once

// Windows may list a driver some time after its installer has ended. The
// stand-in installer's "late" mode (installer_settings.h, kInstallLate)
// models that without a process of its own left running, which the
// installer's job would end with it: it only journals the request, and this
// helper, running in the test beside the program, copies the package's INF
// into the INF folder LateMs (the script's value) after it, as the
// installer does at once in its normal mode, journaling "installed oemN.inf".
// It watches from its making until it goes.

#include <windows.h>

namespace q760::testkit {

class LateDriverRegistration {
 public:
  LateDriverRegistration();
  ~LateDriverRegistration();
  LateDriverRegistration(const LateDriverRegistration&) = delete;
  LateDriverRegistration& operator=(const LateDriverRegistration&) = delete;

 private:
  static DWORD WINAPI Watch(LPVOID self);
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
};

}  // namespace q760::testkit
