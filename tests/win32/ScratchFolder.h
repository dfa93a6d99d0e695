// A folder of the temporary directory for one test or benchmark (named after it and the process),
// removed with the files written into it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class ScratchFolder {
public:
  explicit ScratchFolder(const char* name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    wsprintfA(path_, "%ssendara-%s-%lu", temp, name, GetCurrentProcessId());
    CreateDirectoryA(path_, nullptr);
  }
  ~ScratchFolder() {
    for (const std::string& f : files_) DeleteFileA(f.c_str());
    RemoveDirectoryA(path_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const char* path() const { return path_; }
  // Writes the file `name` in the folder; its path.
  std::string Write(const char* name, const std::vector<unsigned char>& bytes) {
    const std::string file = std::string(path_) + "\\" + name;
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    if (h != INVALID_HANDLE_VALUE) {
      WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
      CloseHandle(h);
    }
    files_.push_back(file);
    return file;
  }

private:
  char path_[MAX_PATH];
  std::vector<std::string> files_;
};
