// Command tail, separators, file-name part, extension and bounded path copies; every separator
// search must step over the trail byte 0x5C of characters such as 表 (0x95 0x5C).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/text/PathText.h"

namespace {

struct TailCase {
  const char* what;
  const char* commandLine;
  const char* tail;
};

TEST(PathTextTest, ParseCommandTail) {
  const TailCase cases[] = {
      {"quoted exe, quoted document with a space",
       "\"C:\\Program Files\\Sendara.exe\" \"C:\\my docs\\a.txt\"", "\"C:\\my docs\\a.txt\""},
      {"unquoted exe, several spaces", "C:\\Sendara.exe     C:\\a.txt", "C:\\a.txt"},
      {"tabs and control bytes are blanks", "Sendara.exe \t\x01 b.txt", "b.txt"},
      {"Shift_JIS in the exe path is part of the word",
       "C:\\\x95\\\x8E\xA6\\S.exe \x8F\xAC\x90\xE0.txt", "\x8F\xAC\x90\xE0.txt"},
      {"exe path only", "C:\\Sendara.exe", ""},
      {"exe path and blanks only", "\"C:\\Sendara.exe\"   ", ""},
      {"unclosed quote", "\"C:\\Sendara.exe a.txt", ""},
      {"spaces inside the tail stay", "S.exe a b  c", "a b  c"},
      {"text right after the closing quote", "\"S.exe\"x.txt", "x.txt"},
      {"empty command line", "", ""},
  };
  for (const TailCase& c : cases) EXPECT_STREQ(ParseCommandTail(c.commandLine), c.tail) << c.what;
  EXPECT_STREQ(ParseCommandTail(nullptr), "");
}

TEST(PathTextTest, Separators) {
  EXPECT_TRUE(IsPathSeparator('\\'));
  EXPECT_TRUE(IsPathSeparator('/'));
  EXPECT_FALSE(IsPathSeparator(':'));
  EXPECT_FALSE(IsPathSeparator(0x95));
}

struct StripCase {
  const char* path;
  bool found;
  const char* result;
};

TEST(PathTextTest, StripFileNameStepsWholeCharacters) {
  const StripCase cases[] = {
      {"C:\\dir\\Sendara.exe", true, "C:\\dir"},
      {"C:/dir/a.txt", true, "C:/dir"},
      {"C:\\\x95\\", true, "C:"},                      // 表 ends in 0x5C: not a separator
      {"C:\\\x95\\\\x.exe", true, "C:\\\x95\\"},       // 表 then a real backslash
      {"\x95\\\x95\\.exe", false, "\x95\\\x95\\.exe"}, // only trail bytes 0x5C
      {"Sendara.exe", false, "Sendara.exe"},
      {"\\", true, ""},
      {"", false, ""},
  };
  for (const StripCase& c : cases) {
    char buffer[260];
    std::strcpy(buffer, c.path);
    EXPECT_EQ(StripFileName(buffer), c.found) << c.path;
    EXPECT_STREQ(buffer, c.result) << c.path;
  }
}

TEST(PathTextTest, FileNamePartAndExtension) {
  const char* path = "C:\\\x95\\\\novel.txt.siori";
  EXPECT_STREQ(FindFileNamePart(path), "novel.txt.siori");
  EXPECT_STREQ(FindExtension(path), "siori");
  EXPECT_EQ(FindFileNamePart("\x95\\"), nullptr);
  EXPECT_STREQ(FindFileNamePart("a/b\\c"), "c");
  EXPECT_STREQ(FindFileNamePart("dir\\"), "");
  EXPECT_EQ(FindFileNamePart("plain"), nullptr);
  // The extension search covers the whole string, directories included.
  EXPECT_STREQ(FindExtension("C:\\v1.2\\readme"), "2\\readme");
  EXPECT_STREQ(FindExtension("a.lnk"), "lnk");
  EXPECT_STREQ(FindExtension("name."), "");
  EXPECT_EQ(FindExtension("C:\\dir\\name"), nullptr);
}

TEST(PathTextTest, CopyPathKeepsWithinTheBufferWithoutSplittingACharacter) {
  char dst[260];
  std::memset(dst, 'Z', sizeof dst);
  CopyPath(dst, "C:\\a.txt");
  EXPECT_STREQ(dst, "C:\\a.txt");

  const std::string ascii(300, 'a');
  std::memset(dst, 'Z', sizeof dst);
  CopyPath(dst, ascii.c_str());
  EXPECT_EQ(std::strlen(dst), 258u);
  EXPECT_EQ(dst[259], 'Z'); // nothing past the NUL

  // 257 one-byte characters then 表: the two-byte character would end at byte 259, so it goes.
  std::string split(257, 'b');
  split += "\x95\\tail";
  CopyPath(dst, split.c_str());
  EXPECT_EQ(std::strlen(dst), 257u);
  // 256 then 表: it ends exactly at byte 258 and stays.
  std::string fits(256, 'c');
  fits += "\x95\\tail";
  CopyPath(dst, fits.c_str());
  EXPECT_EQ(std::strlen(dst), 258u);
  EXPECT_EQ(std::string(dst + 256), "\x95\\");

  CopyPath(dst, nullptr);
  EXPECT_STREQ(dst, "");
  std::strcpy(dst, "self");
  CopyPath(dst, dst);
  EXPECT_STREQ(dst, "self");
}

} // namespace
