// What the Win32 benchmarks share: the millisecond clock, the median of repeated runs, a corpus
// text split into its lines as the loader splits them, and a host window's procedure and pump.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

inline double Now() {
  static LARGE_INTEGER frequency;
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The file's lines, split at LF with a CR before it dropped; false when it cannot be read.
inline bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string all;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) all.append(buffer, n);
  std::fclose(f);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return true;
}

// The corpus path as the program reaches it under Wine: a Unix path through drive Z:.
inline std::string CorpusPath(const char* corpusDir, const char* name) {
  std::string path = std::string(corpusDir) + "/" + name;
  if (path[0] == '/') path = "Z:" + path;
  return path;
}

// The corpus text `name` read `copies` times one after another, as one long document's lines,
// with its size in bytes (CR LF counted). False, after saying so, when the corpus is absent.
inline bool ReadCorpusCopies(const char* bench, const char* corpusDir, const char* name, int copies,
                             std::vector<std::string>& lines, size_t& bytes) {
  const std::string path = CorpusPath(corpusDir, name);
  std::vector<std::string> one;
  if (!ReadLines(path, one)) {
    std::printf("%s: skipped, %s not found (the shared corpus is absent)\n", bench, path.c_str());
    return false;
  }
  if (GetACP() != 932) std::printf("%s: warning: code page %u, not 932\n", bench, GetACP());
  bytes = 0;
  for (int i = 0; i < copies; ++i) {
    for (const std::string& line : one) {
      lines.push_back(line);
      bytes += line.size() + 2;
    }
  }
  return true;
}

inline LRESULT CALLBACK BenchHostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}
