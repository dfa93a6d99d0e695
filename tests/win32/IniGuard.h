// The settings file lives beside the test program, like the program's own. Tests that read or
// write it take it aside first and put back the file found before, so that tests leave no
// settings behind for each other.
#pragma once
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "settings/Settings.h"

class IniGuard {
public:
  // Sets the file found aside and removes it; false when the settings path is unknown.
  bool Take() {
    if (!SettingsFilePath(path_)) return false;
    std::ifstream in(path_, std::ios::binary);
    had_ = static_cast<bool>(in);
    if (had_) saved_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(path_);
    Forget();
    return true;
  }
  void Restore() {
    if (!path_[0]) return;
    DeleteFileA(path_);
    if (had_)
      std::ofstream(path_, std::ios::binary)
          .write(saved_.data(), static_cast<std::streamsize>(saved_.size()));
    Forget();
  }
  void Write(const std::string& text) {
    std::ofstream(path_, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    Forget();
  }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const char* Path() const { return path_; }
  // Drops the private-profile cache so that the next read sees the file as it is on disk.
  void Forget() const {
    if (path_[0]) WritePrivateProfileStringA(nullptr, nullptr, nullptr, path_);
  }

private:
  char path_[260] = {};
  bool had_ = false;
  std::string saved_;
};
