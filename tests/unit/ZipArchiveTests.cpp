// The zip reader as tables: archives built here entry by entry (stored or deflated with zlib),
// then good ones, truncated ones, hostile offsets and sizes, names in code page 932 and UTF-8,
// and the limits; the inflater fed in small steps, with lying sizes and CRCs.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/document/ZipArchive.h"
#include "ZipWriter.h"

namespace {

using namespace zipwriter;

// The chosen entry's text, inflated from an exactly sized copy of the archive, `step` bytes of
// input and output at a time.
ZipStatus ReadText(const Bytes& archive, std::string* text, ZipEntry* chosen = nullptr,
                   size_t step = 7) {
  const std::vector<unsigned char> copy(archive);
  ZipEntry entry;
  uint32_t data = 0;
  ZipStatus status = FindZipText(copy.data(), copy.size(), &entry, &data);
  if (status != ZIP_OK) return status;
  if (chosen) *chosen = entry;
  ZipInflater z;
  status = StartInflating(z, entry);
  text->clear();
  size_t at = data;
  while (status == ZIP_OK && !z.finished) {
    unsigned char out[64];
    size_t consumed = 0, written = 0;
    const size_t left = copy.size() - at;
    status = Inflate(z, copy.data() + at, left < step ? left : step, &consumed, out,
                     step < sizeof out ? step : sizeof out, &written);
    at += consumed;
    text->append(reinterpret_cast<char*>(out), written);
  }
  EndInflating(z);
  return status;
}

const std::string kText =
    "\x88\xEA\x8D\x73\x96\xDA\r\n\x93\xF1\x8D\x73\x96\xDA\r\n"; // 一行目, 二行目

TEST(ZipArchiveTest, ArchivesAsTheyComeAndAsTheyShouldNot) {
  const std::string longer = kText + kText + "abc";
  const std::string zeros(2000000, '\0'); // deflates 1015 to 1 and more
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    ZipStatus status;
    std::string text;
  } cases[] = {
      {"one deflated text", {{"rashomon.txt", kText}}, ZIP_OK, kText},
      {"one stored text", {{"rashomon.txt", kText, 0}}, ZIP_OK, kText},
      {"an empty stored text", {{"empty.txt", "", 0}}, ZIP_OK, ""},
      {"an empty deflated text", {{"empty.txt", ""}}, ZIP_OK, ""},
      {"the .txt among pictures, in a folder, in capitals",
       {{"fig01.png", "PNG..."}, {"rashomon/RASHOMON.TXT", kText}, {"readme.html", "<p>"}},
       ZIP_OK,
       kText},
      {"of several texts the largest",
       {{"a.txt", kText}, {"b.txt", longer}, {"c.txt", "x"}},
       ZIP_OK,
       longer},
      {"of equals the first",
       {{"a.txt", kText}, {"b.txt", "\x81\x40" + kText.substr(2)}},
       ZIP_OK,
       kText},
      {"a folder named .txt/ is no text", {{"notes.txt/", "", 0}}, ZIP_NO_TEXT, ""},
      {"no text at all", {{"fig01.png", "PNG"}}, ZIP_NO_TEXT, ""},
      {"an empty archive", {}, ZIP_NO_TEXT, ""},
      {"encrypted", {{"a.txt", kText, 8, 1}}, ZIP_ENCRYPTED, ""},
      {"strongly encrypted", {{"a.txt", kText, 8, 1 << 6}}, ZIP_ENCRYPTED, ""},
      {"bzip2", {{"a.txt", kText, 12}}, ZIP_METHOD, ""},
      {"an encrypted picture does not matter",
       {{"a.png", "x", 8, 1}, {"a.txt", kText}},
       ZIP_OK,
       kText},
      {"a declared size of zip64", {{"a.txt", kText, 8, 0, 0xFFFFFFFF}}, ZIP_ZIP64, ""},
      {"past 1000 times its compressed size", {{"zeros.txt", zeros}}, ZIP_TOO_LARGE, ""},
      {"past 512 MB", {{"a.txt", kText, 8, 0, 512ll * 1024 * 1024 + 1}}, ZIP_TOO_LARGE, ""},
      {"a stored entry whose sizes differ", {{"a.txt", kText, 0, 0, 3}}, ZIP_DAMAGED, ""},
      {"a wrong CRC", {{"a.txt", kText, 8, 0, -1, 1234}}, ZIP_DAMAGED, ""},
      {"a stored text with a wrong CRC", {{"a.txt", kText, 0, 0, -1, 1234}}, ZIP_DAMAGED, ""},
      {"a size smaller than the text", {{"a.txt", kText, 8, 0, 5}}, ZIP_DAMAGED, ""},
      {"a size larger than the text", {{"a.txt", kText, 8, 0, 50}}, ZIP_DAMAGED, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (size_t step : {1, 7, 4096}) {
      EXPECT_EQ(c.status, ReadText(Build(c.entries).bytes, &text, nullptr, step)) << step;
      if (c.status == ZIP_OK) {
        EXPECT_EQ(c.text, text) << step;
      }
    }
  }
}

TEST(ZipArchiveTest, NamesReadInCodePage932OrInUtf8WhenTheEntrySaysSo) {
  struct Case {
    const char* what;
    std::string name;
    uint16_t flags;
    ZipStatus status;
    std::string stored; // Shift_JIS
  } cases[] = {
      {"code page 932", "\x97\x85\x90\xB6\x96\xE5.txt", 0, ZIP_OK, "\x97\x85\x90\xB6\x96\xE5.txt"},
      {"UTF-8 (flag bit 11)", "\xE7\xBE\x85\xE7\x94\x9F\xE9\x96\x80.txt", 1 << 11, ZIP_OK,
       "\x97\x85\x90\xB6\x96\xE5.txt"},
      // ソ is 83 5C: its trail byte is the backslash code, and the name still ends in .txt.
      {"a 0x5C trail byte", "\x83\x5C.txt", 0, ZIP_OK, "\x83\x5C.txt"},
      // 83 2E is no character, but the walk by characters takes the 2E as a trail byte: the name
      // ends in "\x83." "txt", which is not ".txt".
      {"a dot eaten by a lead byte", "\x83.txt", 0, ZIP_NO_TEXT, ""},
      {"the same bytes in UTF-8 are another matter", "\xC3\xA9.txt", 1 << 11, ZIP_OK,
       "\x81\xAC.txt"},
      {".txt alone is a name", ".txt", 0, ZIP_OK, ".txt"},
      {"txt without its dot", "notatxt", 0, ZIP_NO_TEXT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    ZipEntry entry;
    ASSERT_EQ(c.status, ReadText(Build({{c.name, kText, 8, c.flags}}).bytes, &text, &entry));
    if (c.status == ZIP_OK) {
      EXPECT_EQ(c.stored, std::string(entry.name));
      EXPECT_EQ(kText, text);
    }
  }
  // A long name is cut before a split character and always terminated.
  std::string longName;
  for (int k = 0; k < 200; ++k) longName += "\x88\xA0";
  ZipEntry entry;
  std::string text;
  ASSERT_EQ(ZIP_OK, ReadText(Build({{longName + ".txt", kText}}).bytes, &text, &entry));
  EXPECT_EQ(258u, std::strlen(entry.name));
}

TEST(ZipArchiveTest, DamagedAndHostileArchivesAreRefused) {
  const Archive good = Build({{"a.txt", kText}, {"b.png", "PNG"}});
  const size_t central = good.centralAt[0];
  const size_t end = good.endAt;
  struct Case {
    const char* what;
    size_t at;      // where to write
    uint32_t value; // 32 bits, little-endian
    ZipStatus status;
  } cases[] = {
      {"the local header's offset past the directory", central + 42, 0x7FFFFFF0, ZIP_DAMAGED},
      {"the local header's offset inside the directory", central + 42,
       static_cast<uint32_t>(central), ZIP_DAMAGED},
      {"the compressed size past the directory", central + 20, 0x10000, ZIP_DAMAGED},
      {"the directory's offset past the end record", end + 16, 0x7FFFFFFF, ZIP_DAMAGED},
      {"the directory's size past the end record", end + 12, 0x10000, ZIP_DAMAGED},
      {"a directory offset of zip64", end + 16, 0xFFFFFFFF, ZIP_ZIP64},
      {"more records than the directory holds", end + 8, 0x00090009, ZIP_DAMAGED},
      {"fewer records than the directory holds: a name runs past it", central + 28, 0x0000FFFF,
       ZIP_DAMAGED},
      {"a record's signature broken", central, 0x02014B51, ZIP_DAMAGED},
      {"the local signature broken", 0, 0x04034B51, ZIP_DAMAGED},
      {"the local header says encrypted", 4, 0x00010014, ZIP_ENCRYPTED},
      {"the local header's name runs past the data", 26, 0x0000FFFF, ZIP_DAMAGED},
      {"a multi-disk archive", end + 4, 0x00000001, ZIP_DAMAGED},
      {"the deflate data garbled", 30 + 5, 0xFFFFFFFF, ZIP_DAMAGED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = good.bytes;
    Set32(bytes, c.at, c.value);
    std::string text;
    EXPECT_EQ(c.status, ReadText(bytes, &text));
  }
  // A zip64 end locator before the end record.
  Bytes zip64(good.bytes.begin(), good.bytes.begin() + static_cast<long>(end));
  Put32(zip64, 0x07064B50);
  Put32(zip64, 0);
  Put32(zip64, 0);
  Put32(zip64, 0);
  Put32(zip64, 1);
  zip64.insert(zip64.end(), good.bytes.begin() + static_cast<long>(end), good.bytes.end());
  std::string text;
  EXPECT_EQ(ZIP_ZIP64, ReadText(zip64, &text));
  // Every cut of the archive is refused or read whole, never read past.
  for (size_t n = 0; n < good.bytes.size(); ++n) {
    const Bytes cut(good.bytes.begin(), good.bytes.begin() + static_cast<long>(n));
    EXPECT_EQ(ZIP_DAMAGED, ReadText(cut, &text)) << n;
  }
}

TEST(ZipArchiveTest, TheEndRecordIsFoundBehindAComment) {
  for (const std::string& comment :
       {std::string(), std::string("PK\x05\x06 in a comment"), std::string(0xFFFF, 'c')}) {
    std::string text;
    EXPECT_EQ(ZIP_OK, ReadText(Build({{"a.txt", kText}}, comment).bytes, &text));
    EXPECT_EQ(kText, text);
  }
  // A comment longer than what follows the record belongs to no end record.
  Archive a = Build({{"a.txt", kText}}, "abc");
  a.bytes[a.endAt + 20] = 4;
  std::string text;
  EXPECT_EQ(ZIP_DAMAGED, ReadText(a.bytes, &text));
}

// The limits are the entry's own: at 1000 times its compressed size it is read, above refused.
TEST(ZipArchiveTest, TheRatioLimitIsExact) {
  const std::string zeros(5000, '\0');
  const Archive a = Build({{"z.txt", zeros}});
  ZipEntry entry;
  uint32_t data;
  const uint32_t compressed = static_cast<uint32_t>(a.centralAt[0] - 30 - 5); // minus "z.txt"
  for (uint32_t size : {compressed * kZipMaxRatio, compressed * kZipMaxRatio + 1}) {
    Archive b = a;
    Set32(b.bytes, b.centralAt[0] + 24, size);
    const ZipStatus expected = size <= compressed * kZipMaxRatio ? ZIP_OK : ZIP_TOO_LARGE;
    EXPECT_EQ(expected, FindZipText(b.bytes.data(), b.bytes.size(), &entry, &data)) << size;
  }
}

} // namespace
