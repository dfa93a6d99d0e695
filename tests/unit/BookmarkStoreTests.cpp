// The bookmark list rules, resolving against a line store, and the ".siori" file: reading,
// hostile lines, writing through a complete new file that replaces the old one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/storage/BookmarkStore.h"
#include "core/document/LineBatch.h"
#include "core/layout/PlainText.h"
#include "core/text/Encoding.h"
#include "core/document/List.h"
#include "TextLines.h"

namespace fs = std::filesystem;

namespace {

// The three numbers a bookmark is known by, without the pointers into the line store, so an
// expected list can be written as plain triples in the order line, offset, kind.
struct Key {
  int32_t line, offset, kind;
  bool operator==(const Key& o) const {
    return line == o.line && offset == o.offset && kind == o.kind;
  }
};

// GoogleTest finds this operator when a comparison fails and prints keys as (3,5,0); without it
// the message would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Key& k) {
  return os << "(" << k.line << "," << k.offset << "," << k.kind << ")";
}

// The walk starts after the head, which carries no record. A null list gives an empty vector, the
// same as a list without records.
std::vector<Key> Keys(const ListNode* list) {
  std::vector<Key> keys;
  for (const ListNode* n = list ? list->next : nullptr; n; n = n->next) {
    const BookmarkRecord* r = static_cast<const BookmarkRecord*>(n->payload);
    keys.push_back({r->lineNumber, r->byteOffset, r->kind});
  }
  return keys;
}

// Binary mode keeps "\r\n" and zero bytes as they are on disk. A file that cannot be opened gives
// an empty string, so tests about deletion ask fs::exists instead.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces whatever the file held. The stream closes when the function returns, so the bytes are
// written out before the code under test opens the file.
void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Gives each test a new directory of its own, so that a file found beside the bookmark file can
// only come from that test.
class BookmarkFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/sendara-bookmarks-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code neither call throws during cleanup. The owner's permissions come back
    // first because entries cannot be deleted from a directory that is not writable, which is how
    // a test may leave it.
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  // Files in the directory other than `keep`.
  std::vector<std::string> OtherFiles(const fs::path& keep) const {
    // Entries are compared by whole path, so `keep` must be built from dir_ as the iterator builds
    // its paths; a bare file name would match nothing and be reported as another file.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path() != keep) names.push_back(e.path().filename().string());
    return names;
  }
  fs::path dir_;
};

// A line store of the given texts, made the way the loader makes it.
LineList* MakeLines(const std::vector<std::string>& texts) {
  LineList* lines = NewLineList();
  for (const std::string& t : texts) {
    LineRecord* r = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
    r->text = static_cast<char*>(AllocBlock(t.size() + 1));
    std::memcpy(r->text, t.data(), t.size());
    AppendNode(lines, r);
  }
  return lines;
}

TEST(BookmarkStoreTest, InsertKeepsOrderAndUniqueness) {
  ListNode* list = NewList();
  ASSERT_NE(InsertBookmark(list, 9, 0, BOOKMARK_KIND_USER), nullptr);
  ASSERT_NE(InsertBookmark(list, 3, 5, BOOKMARK_KIND_USER), nullptr);
  EXPECT_EQ(InsertBookmark(list, 3, 5, BOOKMARK_KIND_USER), nullptr); // duplicate
  EXPECT_EQ(InsertBookmark(list, 3, 5, 7), nullptr); // other kinds count as user bookmarks
  ASSERT_NE(InsertBookmark(list, 3, -1, BOOKMARK_KIND_USER), nullptr);
  ASSERT_NE(InsertBookmark(list, 3, 5, BOOKMARK_KIND_LAST_READ), nullptr); // may share a user key
  // A line of -1 is accepted as long as the offset is not -1 too. Only the pair (-1,-1) is
  // refused, and that for either kind, as the next two calls show.
  ASSERT_NE(InsertBookmark(list, -1, 4, 2), nullptr);
  EXPECT_EQ(InsertBookmark(list, -1, -1, BOOKMARK_KIND_USER), nullptr);
  EXPECT_EQ(InsertBookmark(list, -1, -1, BOOKMARK_KIND_LAST_READ), nullptr);
  EXPECT_EQ(Keys(list),
            (std::vector<Key>{{3, 5, 1}, {-1, 4, 2}, {3, -1, 0}, {3, 5, 0}, {9, 0, 0}}));
  EXPECT_TRUE(BookmarkListCheck(list));

  // A new last-read record replaces the old one and goes first.
  ASSERT_NE(InsertBookmark(list, 100, 2, BOOKMARK_KIND_LAST_READ), nullptr);
  EXPECT_EQ(Keys(list),
            (std::vector<Key>{{100, 2, 1}, {-1, 4, 2}, {3, -1, 0}, {3, 5, 0}, {9, 0, 0}}));
  // Indexes count the head as 0, so the first record is number 1; -1 means there is no last-read
  // record.
  EXPECT_EQ(FindLastReadIndex(list), 1);
  EXPECT_TRUE(BookmarkListCheck(list));

  RemoveBookmarkAt(list, 0);  // the head stays
  RemoveBookmarkAt(list, 99); // no such node
  RemoveBookmarkAt(list, -3);
  EXPECT_EQ(Keys(list).size(), 5u);
  // Removing the last-read record at 1 moves the others down by one: {9,0,0}, until now at 5, is
  // what index 4 removes below.
  RemoveBookmarkAt(list, 1);
  EXPECT_EQ(FindLastReadIndex(list), -1);
  RemoveBookmarkAt(list, 4);
  EXPECT_EQ(Keys(list), (std::vector<Key>{{-1, 4, 2}, {3, -1, 0}, {3, 5, 0}}));
  EXPECT_TRUE(BookmarkListCheck(list));
  FreeBookmarkList(list);
  EXPECT_EQ(FindLastReadIndex(nullptr), -1);
  EXPECT_EQ(InsertBookmark(nullptr, 1, 1, 0), nullptr);
}

TEST(BookmarkStoreTest, CompareKeysLineFirstSigned) {
  EXPECT_EQ(CompareBookmarkKeys(2, 0, 1, 99), 1);
  EXPECT_EQ(CompareBookmarkKeys(1, 99, 2, 0), -1);
  EXPECT_EQ(CompareBookmarkKeys(5, -1, 5, 0), -1);
  EXPECT_EQ(CompareBookmarkKeys(5, 3, 5, 3), 0);
  // The extremes rule out comparing by subtraction: INT32_MIN minus INT32_MAX wraps to 1 in 32
  // bits and would put the smaller line last.
  EXPECT_EQ(CompareBookmarkKeys(INT32_MIN, 0, INT32_MAX, 0), -1);
}

// The keys are a vector because a line may insert nothing, as "" and "-1,-1,0" do.
struct LineCase {
  const char* line;
  std::vector<Key> keys; // what the line inserts into an empty list
};

TEST(BookmarkStoreTest, ParseBookmarkLineFields) {
  // A missing field and an unreadable one differ: "5" has no offset and gets -1, while the empty
  // fields of ",," and the letters of "x,y,z" count as 0. Digits are read up to the first other
  // character, so "12abc" is 12. Numbers outside 32 bits stop at the nearest limit, 2147483648
  // becoming INT32_MAX, and fields after the third are ignored.
  const LineCase cases[] = {
      {"5", {{5, -1, 0}}},
      {"", {}},
      {"7,3", {{7, 3, 0}}},
      {"1,2,1", {{1, 2, 1}}},
      {"1,2,3,4,5", {{1, 2, 3}}},
      {"  +12, -3 ,\t1", {{12, -3, 1}}},
      {"\"4\",\"2\"", {{4, 2, 0}}},
      {"x,y,z", {{0, 0, 0}}},
      {"12abc,7x", {{12, 7, 0}}},
      {",,", {{0, 0, 0}}},
      {"-1,-1,0", {}},
      {"99999999999,-99999999999,2147483648", {{INT32_MAX, INT32_MIN, INT32_MAX}}},
      {"-2147483648,2147483647,0", {{INT32_MIN, INT32_MAX, 0}}},
      {"000000000000000000000000000042", {{42, -1, 0}}},
  };
  for (const LineCase& c : cases) {
    // Each case needs an empty list: "x,y,z" and ",," give the same key, and the second would be
    // dropped as a duplicate in a shared one.
    ListNode* list = NewList();
    ParseBookmarkLine(list, c.line);
    EXPECT_EQ(Keys(list), c.keys) << "line \"" << c.line << "\"";
    FreeBookmarkList(list);
  }
}

TEST_F(BookmarkFileTest, ExampleFileReadsSortedAndWritesBack) {
  const fs::path file = dir_ / "novel.txt.siori";
  WriteAll(file, "9,0,0\r\n3,5,0\r\n3,5,0\r\n1,2,1\r\n\r\n7");
  ListNode* list = ReadBookmarkFile(file.c_str());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Keys(list), (std::vector<Key>{{1, 2, 1}, {3, 5, 0}, {7, -1, 0}, {9, 0, 0}}));
  EXPECT_TRUE(BookmarkListCheck(list));
  EXPECT_EQ(WriteBookmarkFile(file.c_str(), list, ReplaceFileByRename), 1);
  EXPECT_EQ(ReadAll(file), "1,2,1\r\n3,5,0\r\n7,-1,0\r\n9,0,0\r\n");
  EXPECT_TRUE(OtherFiles(file).empty()) << "a temporary file was left behind";
  FreeBookmarkList(list);
}

TEST_F(BookmarkFileTest, LineEndsAndOddContent) {
  // Readable is kept apart from the keys because a refused file gives a null list, while an empty
  // file is valid and gives a list without records.
  struct FileCase {
    std::string bytes;
    bool readable;
    std::vector<Key> keys;
  };
  // Puts the byte order mark in front and pairs each byte with a zero: '2' becomes 32 00 in
  // little-endian order and 00 32 in big-endian. A byte above 0x7F turns into a character outside
  // ASCII, which one case below uses.
  auto utf16 = [](const std::string& ascii, bool little) {
    std::string wide = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) wide += little ? std::string{c, '\0'} : std::string{'\0', c};
    return wide;
  };
  // The file reader is stricter than ParseBookmarkLine, which accepts quotes and tabs: here either
  // one makes the whole file unreadable. Some literals are split after \xBF because a hex escape
  // would swallow the digit that follows. The case with a zero byte passes its length, 13, since a
  // plain literal would end at the zero; its \000 uses all three octal digits, so the 9 after it
  // stays a character.
  const FileCase cases[] = {
      {"", true, {}},
      {"4,1,0", true, {{4, 1, 0}}},
      {"4,1,0\r2,2,0\r", true, {{2, 2, 0}, {4, 1, 0}}},
      {"4,1,0\n2,2,0\n", true, {{2, 2, 0}, {4, 1, 0}}},
      {"5,0,1\r\n6,0,1\r\n2,0,1", true, {{2, 0, 1}}}, // the last last-read line wins
      {" +3 , -1 ,,\r\n", true, {{3, -1, 0}}},
      // A byte order mark of UTF-8 is passed over; UTF-16 of either order is read.
      {"\xEF\xBB\xBF"
       "2,0,0\r\n",
       true,
       {{2, 0, 0}}},
      {utf16("2,0,0\r\n7,3,1\r\n", true), true, {{7, 3, 1}, {2, 0, 0}}},
      {utf16("2,0,0\r\n", false), true, {{2, 0, 0}}},
      // Anything else is not a bookmark file: it is not read at all, so never saved over.
      {std::string("3,\0009,0\r\n8,1\r\n", 13), false, {}},
      {"\xFF\xFE\x95\\,\"\",,,\r\n\r\r\n\n", false, {}},
      {utf16("2,0,0", true) + "x", false, {}},
      {utf16("2,\x82", true), false, {}},
      {"2,0,0\r\n\x82\xA0", false, {}},
      {"2,0,0\t\r\n", false, {}},
      {"\"2\",0,0", false, {}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "2,0,0",
       false,
       {}},
      {"2,0,0\x1A", false, {}},
  };
  const fs::path file = dir_ / "odd.siori";
  for (const FileCase& c : cases) {
    WriteAll(file, c.bytes);
    ListNode* list = ReadBookmarkFile(file.c_str());
    // The message gives only the size because the bytes may not be printable.
    ASSERT_EQ(list != nullptr, c.readable) << "file of " << c.bytes.size() << " bytes";
    if (!list) continue;
    EXPECT_EQ(Keys(list), c.keys) << "file of " << c.bytes.size() << " bytes";
    EXPECT_TRUE(BookmarkListCheck(list));
    FreeBookmarkList(list);
  }
  EXPECT_EQ(ReadBookmarkFile((dir_ / "missing.siori").c_str()), nullptr);
  EXPECT_EQ(ReadBookmarkFile(dir_.c_str()), nullptr); // a directory cannot be read whole
  EXPECT_EQ(ReadBookmarkFile(""), nullptr);
  EXPECT_EQ(ReadBookmarkFile(nullptr), nullptr);
}

TEST_F(BookmarkFileTest, ReadingAWholeFileMatchesInsertingLineByLine) {
  // ReadBookmarkFile builds its list in one sorted pass; it must equal what ParseBookmarkLine
  // gives line by line, duplicates, kinds and last-read records included.
  std::mt19937 random(77);
  const fs::path file = dir_ / "random.siori";
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    std::vector<std::string> lines;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      std::string line;
      const int shape = static_cast<int>(random() % 10);
      if (shape == 0) {
        line = "";
      } else if (shape == 1) {
        line = std::to_string(static_cast<int>(random() % 5) - 1);
      } else {
        // The ranges are small on purpose: lines -1 to 4 and offsets -1 to 2 make only 24
        // positions for up to 39 lines, so duplicates, the refused pair (-1,-1) and repeated
        // last-read records turn up often.
        line = std::to_string(static_cast<int>(random() % 6) - 1) + "," +
               std::to_string(static_cast<int>(random() % 4) - 1) + "," +
               std::to_string(static_cast<int>(random() % 3));
      }
      lines.push_back(line);
      // Both kinds of line end are mixed within one file.
      bytes += line + (random() % 2 ? "\r\n" : "\n");
    }
    WriteAll(file, bytes);
    ListNode* read = ReadBookmarkFile(file.c_str());
    ASSERT_NE(read, nullptr);
    ListNode* expected = NewList();
    for (const std::string& line : lines) ParseBookmarkLine(expected, line.c_str());
    ParseBookmarkLine(expected, ""); // the empty text after the last line end
    ASSERT_EQ(Keys(read), Keys(expected)) << bytes;
    EXPECT_TRUE(BookmarkListCheck(read));
    FreeBookmarkList(read);
    FreeBookmarkList(expected);
  }
}

TEST_F(BookmarkFileTest, AStaleTemporaryFileIsRemovedAndNothingElse) {
  const fs::path file = dir_ / "a.txt.siori";
  WriteAll(file, "3,0,0\r\n");
  WriteAll(dir_ / "a.txt.siori.tmp", "3,0");
  WriteAll(dir_ / "b.txt.siori.tmp", "4,0");
  // Takes the bookmark file's own path and derives the temporary name from it, so the leftover of
  // b.txt beside it must survive.
  RemoveStaleBookmarkTemp(file.c_str());
  EXPECT_FALSE(fs::exists(dir_ / "a.txt.siori.tmp"));
  EXPECT_EQ(ReadAll(file), "3,0,0\r\n");
  EXPECT_TRUE(fs::exists(dir_ / "b.txt.siori.tmp"));
  RemoveStaleBookmarkTemp(file.c_str()); // nothing left to remove
  RemoveStaleBookmarkTemp("");
  RemoveStaleBookmarkTemp(nullptr);
}

TEST_F(BookmarkFileTest, WritingNoRecordsDeletesTheFile) {
  const fs::path file = dir_ / "a.txt.siori";
  WriteAll(file, "3,0,0\r\n");
  ListNode* list = NewList();
  WriteFailure why = WriteFailure::Other;
  EXPECT_EQ(WriteBookmarkFile(file.c_str(), list, ReplaceFileByRename, &why), 0);
  EXPECT_EQ(why, WriteFailure::None) << "a deletion is no failure";
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(WriteBookmarkFile("", list, ReplaceFileByRename), 0);
  EXPECT_EQ(WriteBookmarkFile(nullptr, list, ReplaceFileByRename), 0);
  FreeBookmarkList(list);
}

TEST_F(BookmarkFileTest, AFailingWriteLeavesTheOldFileIntact) {
  const fs::path file = dir_ / "keep.txt.siori";
  const std::string old = "2,0,0\r\n";
  WriteAll(file, old);
  ListNode* list = NewList();
  InsertBookmark(list, 5, 5, BOOKMARK_KIND_USER);

  // The new file cannot be created: its name is taken by a directory.
  WriteFailure why = WriteFailure::None;
  fs::create_directory(file.string() + ".tmp");
  EXPECT_EQ(WriteBookmarkFile(file.c_str(), list, ReplaceFileByRename, &why), 0);
  EXPECT_EQ(why, WriteFailure::Other);
  EXPECT_EQ(ReadAll(file), old);
  fs::remove(file.string() + ".tmp");

  // The disk is full: the temporary file is the full device, whose writes fail with ENOSPC.
  if (fs::exists("/dev/full")) {
    fs::create_symlink("/dev/full", file.string() + ".tmp");
    EXPECT_EQ(WriteBookmarkFile(file.c_str(), list, ReplaceFileByRename, &why), 0);
    EXPECT_EQ(why, WriteFailure::Full);
    EXPECT_EQ(ReadAll(file), old);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file.string() + ".tmp")));
  }

  // The replacement cannot happen: the target is a non-empty directory.
  const fs::path busy = dir_ / "busy.siori";
  fs::create_directories(busy / "inside");
  EXPECT_EQ(WriteBookmarkFile(busy.c_str(), list, ReplaceFileByRename), 0);
  EXPECT_TRUE(fs::is_directory(busy / "inside"));
  EXPECT_FALSE(fs::exists(busy.string() + ".tmp")) << "the temporary file must be removed";

  // An unwritable directory (permissions bind only a user other than root).
  if (geteuid() != 0) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(WriteBookmarkFile(file.c_str(), list, ReplaceFileByRename, &why), 0);
    EXPECT_EQ(why, WriteFailure::Denied);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(ReadAll(file), old);
  }
  // And then a write that can succeed replaces it.
  EXPECT_EQ(WriteBookmarkFile(file.c_str(), list, ReplaceFileByRename, &why), 1);
  EXPECT_EQ(why, WriteFailure::None);
  EXPECT_EQ(ReadAll(file), "5,5,0\r\n");
  FreeBookmarkList(list);
}

TEST_F(BookmarkFileTest, PathsTooLongForTheTemporarySuffixUseAShortNameBeside) {
  // 259 bytes in all: path + ".tmp" would not fit a 260-byte path buffer.
  const std::string prefix = dir_.string() + "/";
  const fs::path file = prefix + std::string(259 - prefix.size() - 6, 'n') + ".siori";
  ASSERT_EQ(file.string().size(), 259u);
  ListNode* list = NewList();
  InsertBookmark(list, 1, 0, BOOKMARK_KIND_USER);
  EXPECT_EQ(WriteBookmarkFile(file.c_str(), list, ReplaceFileByRename), 1);
  EXPECT_EQ(ReadAll(file), "1,0,0\r\n");
  EXPECT_TRUE(OtherFiles(file).empty());
  FreeBookmarkList(list);
}

TEST(BookmarkStoreTest, SuffixOperations) {
  // Both suffix functions edit the path in place, so each case is copied into this buffer first;
  // its 260 bytes are also the limit tested at the end.
  char path[260];
  std::strcpy(path, "C:\\x\\novel.txt.siori");
  EXPECT_EQ(StripBookmarkSuffix(path), 1);
  EXPECT_STREQ(path, "C:\\x\\novel.txt");
  std::strcpy(path, "NOVEL.SiOrI");
  EXPECT_EQ(StripBookmarkSuffix(path), 1);
  EXPECT_STREQ(path, "NOVEL");
  // The suffix counts only at the very end and with its dot: not in the middle of a name, not in a
  // directory's name, and not when another character follows.
  const char* unchanged[] = {"novel.txt", "a.siori.txt", "C:\\b.siori\\novel", "siori", "x.sioriX"};
  for (const char* p : unchanged) {
    std::strcpy(path, p);
    EXPECT_EQ(StripBookmarkSuffix(path), 0) << p;
    EXPECT_STREQ(path, p);
  }

  std::strcpy(path, "C:\\novel.txt");
  EXPECT_EQ(AppendBookmarkSuffix(path), 1);
  EXPECT_STREQ(path, "C:\\novel.txt.siori");
  // 253 bytes still take ".siori" within 259; 254 do not, and stay as they are.
  std::string longest(253, 'p');
  std::strcpy(path, longest.c_str());
  EXPECT_EQ(AppendBookmarkSuffix(path), 1);
  EXPECT_EQ(std::strlen(path), 259u);
  std::string tooLong(254, 'q');
  std::strcpy(path, tooLong.c_str());
  // 254 + 6 bytes and the terminator would need 261. The refusal must come before anything is
  // written, or the path would be left half extended.
  EXPECT_EQ(AppendBookmarkSuffix(path), 0);
  EXPECT_EQ(std::string(path), tooLong);
}

TEST(BookmarkStoreTest, ResolvingAgainstTheLineStore) {
  const std::string forty(40, 'w');
  // Line numbers start at 1 and equal the NthNode index, where 0 is the head; the lines are 3, 0
  // and 40 bytes long.
  LineList* lines = MakeLines({"abc", "", forty});
  struct ResolveCase {
    int32_t line, offset;
    bool resolved;
    int lineIndex; // NthNode index the record resolves to
    int charOffset;
  };
  // An offset may equal the line's length, which is the place after its last character: in "abc" 3
  // resolves and 4 does not. An offset of -1 stands for the start of the line. INT32_MAX has to
  // fail by comparison with the length, not by moving a pointer that far.
  const ResolveCase cases[] = {
      {1, 0, true, 1, 0},          {1, 2, true, 1, 2},  {1, 3, true, 1, 3},  {1, 4, false, 0, 0},
      {2, -1, true, 2, 0},         {2, 0, true, 2, 0},  {2, 1, false, 0, 0}, {3, 40, true, 3, 40},
      {3, 41, false, 0, 0},        {0, 0, false, 0, 0}, {4, 0, false, 0, 0}, {-5, 0, false, 0, 0},
      {3, INT32_MAX, false, 0, 0},
  };
  for (const ResolveCase& c : cases) {
    BookmarkRecord r{};
    r.lineNumber = c.line;
    r.byteOffset = c.offset;
    ResolveBookmark(lines, &r);
    // Names the case in each failure message up to the end of this pass of the loop.
    SCOPED_TRACE(::testing::Message() << "(" << c.line << "," << c.offset << ")");
    if (!c.resolved) {
      EXPECT_EQ(r.lineNode, nullptr);
      EXPECT_EQ(r.charPtr, nullptr);
      continue;
    }
    ListNode* node = NthNode(lines, c.lineIndex);
    EXPECT_EQ(r.lineNode, node);
    EXPECT_EQ(r.charPtr, static_cast<LineRecord*>(node->payload)->text + c.charOffset);
  }
  ResolveBookmark(nullptr, nullptr);

  // The same keys as one list: resolving them together, where what is known of a line's length
  // is carried from one record to the next, gives every record the answer it gets alone.
  ListNode* together = NewList();
  for (const ResolveCase& c : cases) InsertBookmark(together, c.line, c.offset, BOOKMARK_KIND_USER);
  ResolveBookmarks(lines, together);
  for (ListNode* n = together->next; n; n = n->next) {
    const BookmarkRecord* r = static_cast<BookmarkRecord*>(n->payload);
    BookmarkRecord alone{};
    alone.lineNumber = r->lineNumber;
    alone.byteOffset = r->byteOffset;
    ResolveBookmark(lines, &alone);
    EXPECT_EQ(r->lineNode, alone.lineNode) << "(" << r->lineNumber << "," << r->byteOffset << ")";
    EXPECT_EQ(r->charPtr, alone.charPtr) << "(" << r->lineNumber << "," << r->byteOffset << ")";
  }
  FreeBookmarkList(together);

  // A whole list: resolve, then unresolve when the store goes away.
  ListNode* list = NewList();
  InsertBookmark(list, 3, 40, BOOKMARK_KIND_USER);
  InsertBookmark(list, 9, 0, BOOKMARK_KIND_USER);
  InsertBookmark(list, 1, 1, BOOKMARK_KIND_LAST_READ);
  ResolveBookmarks(lines, list);
  std::vector<bool> resolved;
  for (ListNode* n = list->next; n; n = n->next)
    resolved.push_back(static_cast<BookmarkRecord*>(n->payload)->lineNode != nullptr);
  EXPECT_EQ(resolved, (std::vector<bool>{true, true, false}));
  EXPECT_TRUE(BookmarkListCheck(list));
  // The pointers lead into the line store, so a list that outlives its store has to be unresolved
  // before they dangle.
  UnresolveBookmarks(list);
  for (ListNode* n = list->next; n; n = n->next) {
    EXPECT_EQ(static_cast<BookmarkRecord*>(n->payload)->lineNode, nullptr);
    EXPECT_EQ(static_cast<BookmarkRecord*>(n->payload)->charPtr, nullptr);
  }
  FreeBookmarkList(list);
  FreeLineList(lines);
}

TEST(BookmarkStoreTest, AddBookmarkAtPositions) {
  LineList* lines = MakeLines({"abcdef", "", "xyz"});
  ListNode* list = NewList();
  ListNode* first = NthNode(lines, 1);
  ListNode* empty = NthNode(lines, 2);
  const char* firstText = static_cast<LineRecord*>(first->payload)->text;

  // The offset stored is the distance from the start of the line's text, here 4. The repeated call
  // adds nothing, but the last-read record may stand at the same place.
  AddBookmark(lines, list, TextPosition{1, first, firstText + 4}, BOOKMARK_KIND_USER);
  AddBookmark(lines, list, TextPosition{1, first, firstText + 4}, BOOKMARK_KIND_USER); // again
  AddBookmark(lines, list, TextPosition{1, first, firstText + 4}, BOOKMARK_KIND_LAST_READ);
  // Without a character the offset becomes -1; without a node, as in the next call, no bookmark is
  // added.
  AddBookmark(lines, list, TextPosition{2, empty, nullptr}, BOOKMARK_KIND_USER);
  AddBookmark(lines, list, TextPosition{0, nullptr, nullptr}, BOOKMARK_KIND_USER);
  EXPECT_EQ(Keys(list), (std::vector<Key>{{1, 4, 1}, {1, 4, 0}, {2, -1, 0}}));

  // Added at a character: resolved at once. On the empty line: no character, so it resolves
  // to the start of that line later.
  const BookmarkRecord* atChar = static_cast<BookmarkRecord*>(NthNode(list, 2)->payload);
  EXPECT_EQ(atChar->lineNode, first);
  EXPECT_EQ(atChar->charPtr, firstText + 4);
  BookmarkRecord* onEmpty = static_cast<BookmarkRecord*>(NthNode(list, 3)->payload);
  EXPECT_EQ(onEmpty->charPtr, nullptr);
  ResolveBookmark(lines, onEmpty);
  EXPECT_EQ(onEmpty->lineNode, empty);
  EXPECT_EQ(onEmpty->charPtr, static_cast<LineRecord*>(empty->payload)->text);

  // A node of another store is no position in this one.
  LineList* other = MakeLines({"q"});
  // Line number 1 exists in this store too, so the number alone would pass; the node itself has to
  // be found here.
  AddBookmark(lines, list, TextPosition{1, NthNode(other, 1), nullptr}, BOOKMARK_KIND_USER);
  EXPECT_EQ(Keys(list).size(), 3u);
  EXPECT_TRUE(BookmarkListCheck(list));
  FreeLineList(other);
  FreeBookmarkList(list);
  FreeLineList(lines);
}

// Repeated lines share one record (core/document/LineBatch.h): a bookmark names the line it was
// added on, not the first line holding the same record.
TEST(BookmarkStoreTest, ALineSharingItsRecordIsMarkedByItsOwnNumber) {
  LineList* lines = RepeatedLines("abc", 3);
  // The premise of the test: if the nodes did not share a record, a search by record would also
  // find the right line and prove nothing.
  ASSERT_EQ(NthNode(lines, 1)->payload, NthNode(lines, 3)->payload);
  ListNode* list = NewList();
  // Added in descending order, so the expected keys also show that the list sorts them.
  for (int32_t line : {3, 2}) {
    ListNode* node = NthNode(lines, line);
    AddBookmark(lines, list, TextPosition{line, node, LineRecordOf(node)->text + 1},
                BOOKMARK_KIND_USER);
  }
  EXPECT_EQ(Keys(list), (std::vector<Key>{{2, 1, 0}, {3, 1, 0}}));
  EXPECT_EQ(static_cast<BookmarkRecord*>(NthNode(list, 2)->payload)->lineNode, NthNode(lines, 3));
  FreeBookmarkList(list);
  FreeLineList(lines);
}

TEST(BookmarkStoreTest, CheckCatchesBrokenLists) {
  ListNode* list = NewList();
  InsertBookmark(list, 1, 0, BOOKMARK_KIND_USER);
  InsertBookmark(list, 2, 0, BOOKMARK_KIND_USER);
  ASSERT_TRUE(BookmarkListCheck(list));
  // The records are changed directly because InsertBookmark would never build such a list. Each
  // change is undone before the next check that should depend on one fault alone.
  BookmarkRecord* second = static_cast<BookmarkRecord*>(NthNode(list, 2)->payload);
  second->lineNumber = 1; // now a duplicate
  EXPECT_FALSE(BookmarkListCheck(list));
  second->lineNumber = 2;
  second->kind = BOOKMARK_KIND_LAST_READ; // a last-read record that is not first
  EXPECT_FALSE(BookmarkListCheck(list));
  second->kind = BOOKMARK_KIND_USER;
  EXPECT_TRUE(BookmarkListCheck(list));
  EXPECT_FALSE(BookmarkListCheck(nullptr));
  FreeBookmarkList(list);
}

} // namespace

// A NUL in a loaded line is 〓 and the rest of the line stays: it is drawn, copied and
// bookmarked like any character, and a bookmark's offset counts the bytes of the stored line.
TEST(BookmarkStoreTest, ALineWithANulKeepsItsRestForCopiesAndBookmarks) {
  // 前半, NUL, 後半の文字 in Shift_JIS.
  const std::string raw = "\x91\x4F\x94\xBC";
  const std::string line = raw + std::string(1, '\0') + "\x8C\xE3\x94\xBC\x82\xCC\x95\xB6\x8E\x9A";
  const std::string stored = raw + "\x81\xAC" "\x8C\xE3\x94\xBC\x82\xCC\x95\xB6\x8E\x9A";
  for (const int encoding : {ENCODING_SHIFT_JIS, ENCODING_DETECT}) {
    SCOPED_TRACE(encoding);
    std::string bytes = line + "\r\n";
    LineCarver carver;
    StartCarving(carver);
    LineBatch* batch = NewLineBatch(1);
    DetectionContext context;
    StartDetection(context);
    ASSERT_NE(CarveLine(carver, *batch, &bytes[0], &bytes[0] + line.size() + 1, encoding,
                        &context, 0),
              nullptr);
    LineList* lines = NewLineList();
    int32_t appended = 0;
    ListNode* node = AppendLineBatch(lines, batch, &appended);
    const char* text = TextOf(node);
    EXPECT_EQ(std::string(text), stored);

    size_t length = 0;
    char* copied = ExtractPlainText(node, text, node, text + std::strlen(text), &length);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(std::string(copied, length), stored);
    FreeBlock(copied);

    // 後 stands 6 bytes in: 前半 (4) and 〓 (2).
    ListNode* list = NewList();
    InsertBookmark(list, 1, 6, BOOKMARK_KIND_USER);
    ResolveBookmarks(lines, list);
    const BookmarkRecord* r = static_cast<BookmarkRecord*>(list->next->payload);
    EXPECT_EQ(r->charPtr, text + 6);
    FreeBookmarkList(list);
    FreeLineList(lines);
  }
}
