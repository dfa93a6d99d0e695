// The program's entry point: the command tail and the show command, then the application.
#include <windows.h>

#include "app/Application.h"
#include "app/text/PathText.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
  return RunApplication(instance, ParseCommandTail(GetCommandLineA()), show);
}
