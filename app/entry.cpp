#include <windows.h>

#include "app/application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  static q760::CFlashOneKeyMFCApp application;
  application.Run();
}
