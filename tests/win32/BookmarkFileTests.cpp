// The ".siori" file on the real platform: writing replaces an existing file through MoveFileExA
// (rename cannot replace on Windows), paths are ANSI code page 932 bytes, and a write that fails
// leaves the old file and no temporary file behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/document/List.h"
#include "core/storage/BookmarkStore.h"
#include "system/FileReplaceWin32.h"

namespace {

// Binary mode keeps CR LF as it is in the file. A missing file gives the same empty string as an
// empty one; Exists tells them apart.
std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// Returns void because ASSERT_NE needs it; a failure leaves this helper but not the calling test.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// True for a directory as well as for a file.
bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class BookmarkFileWin32Test : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    // 表示 (0x95 0x5C 0x8E 0xA6): its first character ends in the backslash code.
    dir_ = std::string(temp) + "sendara-siori-" + std::to_string(GetCurrentProcessId()) +
           "-\x95\x5C\x8E\xA6";
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  // A directory must be empty before RemoveDirectoryA can remove it, so the entries go first,
  // including a ".tmp" directory left by a test that stopped early.
  void TearDown() override {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir_ + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        // In a do-while loop, continue goes to the condition, so the search still moves on to the
        // next entry.
        if (name == "." || name == "..") continue;
        const std::string path = dir_ + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveDirectoryA(path.c_str());
        else
          DeleteFileA(path.c_str());
      } while (FindNextFileA(h, &found));
      FindClose(h);
    }
    RemoveDirectoryA(dir_.c_str());
  }
  // Subdirectories count too; a missing directory gives 0.
  int FilesIn() const {
    int count = 0;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir_ + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") ++count;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return count;
  }
  std::string dir_;
};

TEST_F(BookmarkFileWin32Test, WritingReplacesAnExistingFile) {
  const std::string path = dir_ + "\\\x8F\xAC\x90\xE0.txt.siori"; // 小説.txt.siori
  WriteAll(path, "9,9,0\r\n");
  ListNode* list = NewList();
  InsertBookmark(list, 3, 0, BOOKMARK_KIND_USER);
  InsertBookmark(list, 1, 2, BOOKMARK_KIND_LAST_READ);
  EXPECT_EQ(WriteBookmarkFile(path.c_str(), list, ReplaceFileByMove), 1);
  // Each row holds the insert's numbers in order, the kind last: 1 for last-read, 0 for user. The
  // last-read record comes first although it was inserted second, and nothing of the old "9,9,0"
  // remains.
  EXPECT_EQ(ReadAll(path), "1,2,1\r\n3,0,0\r\n");
  EXPECT_EQ(FilesIn(), 1) << "a temporary file was left behind";

  ListNode* read = ReadBookmarkFile(path.c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(CountElements(read), 2);
  // The index counts from 1, after the head.
  EXPECT_EQ(FindLastReadIndex(read), 1);
  FreeBookmarkList(read);

  // No records: the file goes.
  FreeBookmarkList(list);
  list = NewList();
  // The result is 0 here as well as after a failed write, so the file itself has to be checked.
  EXPECT_EQ(WriteBookmarkFile(path.c_str(), list, ReplaceFileByMove), 0);
  EXPECT_FALSE(Exists(path));
  FreeBookmarkList(list);
}

TEST_F(BookmarkFileWin32Test, AFailedWriteKeepsTheOldFile) {
  const std::string path = dir_ + "\\keep.txt.siori";
  WriteAll(path, "2,0,0\r\n");
  // A directory under the temporary file's name keeps that file from being created, so the write
  // fails before the old file is touched.
  ASSERT_TRUE(CreateDirectoryA((path + ".tmp").c_str(), nullptr));
  ListNode* list = NewList();
  InsertBookmark(list, 5, 5, BOOKMARK_KIND_USER);
  EXPECT_EQ(WriteBookmarkFile(path.c_str(), list, ReplaceFileByMove), 0);
  EXPECT_EQ(ReadAll(path), "2,0,0\r\n");
  RemoveDirectoryA((path + ".tmp").c_str());
  FreeBookmarkList(list);
}

TEST_F(BookmarkFileWin32Test, ReplaceFileByMoveMovesOverTheTarget) {
  const std::string from = dir_ + "\\new.tmp";
  const std::string to = dir_ + "\\old.siori";
  WriteAll(from, "new");
  WriteAll(to, "old");
  EXPECT_TRUE(ReplaceFileByMove(from.c_str(), to.c_str()));
  EXPECT_EQ(ReadAll(to), "new");
  EXPECT_FALSE(Exists(from));
  // A missing source makes the move fail, and the target must keep what the first move put there.
  EXPECT_FALSE(ReplaceFileByMove((dir_ + "\\missing").c_str(), to.c_str()));
  EXPECT_EQ(ReadAll(to), "new");
}

} // namespace
