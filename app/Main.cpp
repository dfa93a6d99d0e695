// The program's entry point: the command tail and the show command, then the application.
#include <windows.h>

#include "app/Application.h"
#include "app/Open.h"
#include "core/text/PathText.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
  // The narrow command line brings a name that code page 932 cannot hold to a near spelling,
  // which may name another file; from UTF-16 such a name is refused when it is opened.
  const std::string commandLine = PathFromWide(GetCommandLineW());
  return RunApplication(instance, ParseCommandTail(commandLine.c_str()), show);
}
