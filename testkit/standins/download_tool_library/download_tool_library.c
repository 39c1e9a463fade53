/* Stand-in for the flash tool's library ("DownloadTool.dll"), carried beside
   the flash tool stand-in so the payload has the vendor's file layout. The
   stand-in tool does not load it; it only has to be a real DLL. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

__declspec(dllexport) int DownloadToolStandinVersion(void) { return 1; }
