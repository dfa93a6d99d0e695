// Test helper: the paths of the shared corpus's digital-library texts, sorted; empty without the
// corpus.
#pragma once
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

inline const std::string& AozoraDir() {
  static const std::string dir = std::string(SENDARA_CORPUS_DIR) + "/aozora";
  return dir;
}

inline std::vector<std::string> AozoraFiles() {
  std::vector<std::string> files;
  if (DIR* d = opendir(AozoraDir().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
        files.push_back(AozoraDir() + "/" + name);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}
