#include <windows.h>

#include "app/application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // First of all: the program is often started from a downloads folder,
  // where a DLL of someone else's named like a system one could lie. Every
  // library loaded from now on (the system's own delay loads included)
  // comes from the system folder.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  static q760::CFlashOneKeyMFCApp application;
  application.Run();
}
