// SendaraLaunch.exe: starts Sendara for the end-to-end tests, the benchmarks and the run command
// (for a path the command line cannot carry), and waits for it.
//
//   SendaraLaunch <exe>
//
// Starts the program with the command line "<exe>" (in double quotes) plus, when the environment
// holds SENDARA_DRIVER_TAIL, a blank and that text exactly as given; or with the whole command
// line SENDARA_DRIVER_COMMAND_LINE. Environment variables carry them because no quoting is added
// on that way. Prints "pid <n>", waits for the program and prints "exit <code>"; its own exit
// code is the program's, so a crash shows as 0xC0000005 even where a shell keeps 8 bits.
//
// It imports the kernel alone: a program of user32, shell32 or ole32 takes a tenth of a second
// more to start under Wine, which every measured start would count as the program's.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The value of an environment variable, removed so that the program does not inherit it;
// false when it is not set.
bool TakeEnvironment(const wchar_t* name, std::wstring& value) {
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return false;
  value.assign(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, &value[0], size));
  SetEnvironmentVariableW(name, nullptr);
  return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: SendaraLaunch <exe>\n");
    return 2;
  }
  const std::wstring exe = argv[1];
  std::wstring line = L"\"" + exe + L"\"";
  std::wstring text;
  if (TakeEnvironment(L"SENDARA_DRIVER_COMMAND_LINE", text)) line = text;
  if (TakeEnvironment(L"SENDARA_DRIVER_TAIL", text)) line += L" " + text;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(L'\0');
  if (!CreateProcessW(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    printf("error %lu\n", GetLastError());
    fflush(stdout);
    return 1;
  }
  CloseHandle(info.hThread);
  printf("pid %lu\n", info.dwProcessId);
  fflush(stdout);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  printf("exit %lu\n", code);
  fflush(stdout);
  return static_cast<int>(code);
}
