// The copy's text: what ExtractPlainText takes between two positions, with the ruby markup left
// out and lines joined by CR LF; and the whole of the real texts, against an independent reading.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Cp932.h"
#include "TextLines.h"
#include "core/layout/PlainText.h"
#include "core/text/TextLength.h"

namespace {

// A line list of Shift_JIS copies of these UTF-8 lines.
LineList* ListOf(const std::vector<std::string>& utf8Lines) {
  LineList* head = NewLineList();
  for (const std::string& line : utf8Lines) {
    AppendNode(head, Record(Sjis(line)));
  }
  return head;
}

// An endpoint: a 1-based line, the UTF-8 text before the character and a byte more (1: the
// character's second byte).
struct End {
  int line;
  const char* before;
  int extra;
};

struct Case {
  const char* name;
  std::vector<std::string> lines;
  End start;
  End end;
  const char* expected; // UTF-8, CR LF between lines
};

const char* At(ListNode* head, const End& e) {
  return TextOf(NthNode(head, e.line)) + Sjis(e.before).size() + e.extra;
}

TEST(ExtractPlainText, CasesTable) {
  const Case cases[] = {
      {"ruby and marker left out",
       {"｜漢字《かんじ》です"},
       {1, "", 0},
       {1, "｜漢字《かんじ》で", 0},
       "漢字です"},
      {"three lines from the middle to the second character",
       {"あいうえお", "かきく", "さしすせ"},
       {1, "あい", 0},
       {3, "さ", 0},
       "うえお\r\nかきく\r\nさし"},
      {"end on the second byte takes the character", {"あいう"}, {1, "", 0}, {1, "あ", 1}, "あい"},
      {"annotation cut by the end is dropped whole",
       {"漢字《かんじ》です"},
       {1, "", 0},
       {1, "漢字《か", 0},
       "漢字"},
      {"end on the annotation's opener",
       {"漢字《かんじ》です"},
       {1, "", 0},
       {1, "漢字", 0},
       "漢字"},
      {"start on a second byte begins at the next character",
       {"あいう"},
       {1, "", 1},
       {1, "あい", 0},
       "いう"},
      {"start on the second byte of the end character is empty",
       {"あい"},
       {1, "あ", 1},
       {1, "あ", 1},
       ""},
      {"one character", {"あいう"}, {1, "あ", 0}, {1, "あ", 0}, "い"},
      {"unclosed annotation runs to the end",
       {"本《ほん", "次"},
       {1, "", 0},
       {2, "", 0},
       "本\r\n次"},
      {"stray closer and a lone marker are text and nothing",
       {"a》b｜c"},
       {1, "", 0},
       {1, "a》b｜", 0},
       "a》bc"},
      {"annotation at the start of a line", {"《るび》本"}, {1, "", 0}, {1, "《るび》", 0}, "本"},
      {"trail byte 0x5C is no backslash", {"表示ソ"}, {1, "", 0}, {1, "表示", 1}, "表示ソ"},
      {"half-width katakana are one byte each", {"ｱｲｳ"}, {1, "ｱ", 0}, {1, "ｱｲ", 0}, "ｲｳ"},
      {"empty lines keep their line ends",
       {"あ", "", "い"},
       {1, "", 0},
       {3, "", 0},
       "あ\r\n\r\nい"},
      {"end at the start of the end line", {"あい", "う"}, {1, "あ", 0}, {2, "", 0}, "い\r\nう"},
      {"start at the end of its line", {"あい", "う"}, {1, "あい", 0}, {2, "", 0}, "\r\nう"},
      {"ruby spanning the join",
       {"｜東京《とうきょう》", "《と》へ"},
       {1, "", 0},
       {2, "《と》", 0},
       "東京\r\nへ"},
  };
  for (const Case& c : cases) {
    LineList* head = ListOf(c.lines);
    ListNode* s = NthNode(head, c.start.line);
    ListNode* e = NthNode(head, c.end.line);
    size_t length = 12345;
    char* text = ExtractPlainText(s, At(head, c.start), e, At(head, c.end), &length);
    ASSERT_NE(text, nullptr) << c.name;
    EXPECT_EQ(std::string(text), Sjis(c.expected)) << c.name;
    EXPECT_EQ(length, std::strlen(text)) << c.name;
    FreeBlock(text);
    FreeLineList(head);
  }
}

TEST(ExtractPlainText, MissingLineGivesNull) {
  LineList* head = ListOf({"あ"});
  ListNode* line = NthNode(head, 1);
  EXPECT_EQ(ExtractPlainText(nullptr, nullptr, line, TextOf(line)), nullptr);
  EXPECT_EQ(ExtractPlainText(line, TextOf(line), nullptr, nullptr), nullptr);
  FreeLineList(head);
}

// A point before the first column hits the list's head: the copy starts with the first line,
// not with a line end of its own.
TEST(ExtractPlainText, StartOnTheHeadIsTheDocumentStart) {
  LineList* head = ListOf({"あい", "う"});
  ListNode* second = NthNode(head, 2);
  char* text = ExtractPlainText(head, "", second, TextOf(second));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), Sjis("あい\r\nう"));
  FreeBlock(text);
  FreeLineList(head);
}

// A lead byte at the very end of a line is copied alone; the walk never reads past the line.
TEST(ExtractLineText, LoneLeadByteAtTheEnd) {
  const char line[] = {'a', '\x82', '\0'};
  char* text = ExtractLineText(nullptr, line, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), std::string("a\x82"));
  FreeBlock(text);

  const std::string marker = Sjis("x《");
  const std::string cut = marker.substr(0, marker.size() - 1); // 《 without its second byte
  text = ExtractLineText(nullptr, cut.c_str(), nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), cut);
  FreeBlock(text);
}

TEST(ExtractLineText, WritesIntoTheGivenBuffer) {
  const std::string line = Sjis("｜漢《かん》字");
  char buffer[32];
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(ExtractLineText(buffer, line.c_str(), nullptr), buffer);
  EXPECT_EQ(std::string(buffer), Sjis("漢字"));
  EXPECT_EQ(AppendLineText(buffer, line.c_str(), nullptr), buffer + Sjis("漢字").size());
}

// The whole of every real text, as the select-all copy takes it, against the file read here:
// every 《…》 (or to the line end) and every ｜ removed, character by character.
std::string Independent(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& s = lines[n];
    for (size_t i = 0; i < s.size();) {
      const unsigned char b = static_cast<unsigned char>(s[i]);
      const bool two = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < s.size();
      if (two && s.compare(i, 2, "\x81\x73") == 0) {
        size_t j = i + 2;
        for (;;) {
          if (j >= s.size()) break;
          const unsigned char c = static_cast<unsigned char>(s[j]);
          const bool cTwo =
              ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && j + 1 < s.size();
          if (cTwo && s.compare(j, 2, "\x81\x74") == 0) {
            j += 2;
            break;
          }
          j += cTwo ? 2 : 1;
        }
        i = j;
      } else if (two && s.compare(i, 2, "\x81\x62") == 0) {
        i += 2;
      } else {
        out.append(s, i, two ? 2 : 1);
        i += two ? 2 : 1;
      }
    }
    if (n + 1 < lines.size()) out += "\r\n";
  }
  return out;
}

// A corpus text as a line list, with its first and last line and the last line's last byte
// (where a whole selection ends); no list when the file is not there.
struct CorpusDocument {
  explicit CorpusDocument(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    std::stringstream all;
    all << file.rdbuf();
    lines = SplitLines(all.str());
    head = NewLineList();
    for (const std::string& line : lines) AppendNode(head, Record(line));
    first = head->next;
    last = LastNode(head);
    const char* lastText = TextOf(last);
    const size_t lastLength = std::strlen(lastText);
    end = lastLength ? lastText + lastLength - 1 : lastText;
  }
  ~CorpusDocument() {
    if (head) FreeLineList(head);
  }
  CorpusDocument(const CorpusDocument&) = delete;
  CorpusDocument& operator=(const CorpusDocument&) = delete;
  std::vector<std::string> lines;
  LineList* head = nullptr;
  ListNode* first = nullptr;
  ListNode* last = nullptr;
  const char* end = nullptr;
};

TEST(ExtractPlainText, WholeRealTexts) {
  const std::string dir = std::string(SENDARA_CORPUS_DIR) + "/aozora/";
  const char* names[] = {"rashomon_127_ruby_150.txt", "ooka_seidan_50685_ruby_67979.txt",
                         "dokubo_43684_ruby_24734.txt",
                         "terada_hikaku_gengogaku_2345_ruby_4623.txt"};
  int read = 0;
  for (const char* name : names) {
    CorpusDocument doc(dir + name);
    if (!doc.head) continue;
    ++read;
    size_t length = 0;
    char* text = ExtractPlainText(doc.first, TextOf(doc.first), doc.last, doc.end, &length);
    ASSERT_NE(text, nullptr) << name;
    EXPECT_TRUE(std::string(text, length) == Independent(doc.lines)) << name;
    FreeBlock(text);
  }
  if (read == 0) GTEST_SKIP() << "no shared corpus at " << dir;
}

} // namespace

// The copied text for the clipboard: stored-line text (Shift_JIS, gaiji notes in it) to UTF-16
// with the real characters, and to code page 932 with 〓 for what it lacks.
TEST(CopiedText, UnicodeAndCodePageForms) {
  struct CopyCase {
    const char* name;
    std::string copied;   // Shift_JIS bytes
    std::u16string utf16; // the Unicode text
    std::string codePage; // UTF-8 of the code page text
  };
  const CopyCase cases[] = {
      {"a JIS X 0213 gaiji", Sjis("木※［＃「木＋靈」、第3水準1-86-29］だ"), u"木\u6B1Eだ", "木〓だ"},
      {"a code point the code page has", Sjis("※［＃「さんずい＋難のつくり」、U+6F22］字"), u"漢字",
       "漢字"},
      {"a code point beyond it and one beyond the plane",
       Sjis("※［＃U+00E9］と※［＃U+20BB7］"), u"\u00E9と\U00020BB7", "〓と〓"},
      {"two code points in one cell", Sjis("※［＃「か」に半濁点、1-4-87］"), u"か\u309A", "〓"},
      {"a description alone names none", Sjis("※［＃「てへん＋劣」］ね"), u"〓ね", "〓ね"},
      {"the repeat marks", Sjis("いろいろ／＼、ぱた／″＼"), u"いろいろ〳〵、ぱた〴〵",
       "いろいろ／＼、ぱた／″＼"},
      {"a lone ／ or ＼ is itself", Sjis("／あ＼"), u"／あ＼", "／あ＼"},
      {"other notes are left as they are", Sjis("猫［＃「猫」に傍点］"), u"猫［＃「猫」に傍点］",
       "猫［＃「猫」に傍点］"},
      {"what another note quotes stands in it", Sjis("ぱた／＼［＃「ぱた／＼」に傍点］"),
       u"ぱた〳〵［＃「ぱた／＼」に傍点］", "ぱた／＼［＃「ぱた／＼」に傍点］"},
      {"a gaiji quoted in another note", Sjis("飢※［＃U+00E9］［＃「飢※［＃U+00E9］」はママ］"),
       u"飢\u00E9［＃「飢※［＃U+00E9］」はママ］", "飢〓［＃「飢※［＃U+00E9］」はママ］"},
      {"※ without a note", Sjis("※印"), u"※印", "※印"},
      {"lines joined by CR LF, a gaiji on each", Sjis("※［＃U+00E9］\r\n表※［＃U+00E9］"),
       u"\u00E9\r\n表\u00E9", "〓\r\n表〓"},
      {"a trail byte 0x5C, half-width kana, ASCII and the tilde",
       Sjis("表ｱ\\～"), u"表\uFF71\\\uFF5E", "表ｱ\\～"},
      {"a note cut by the copy's end is text", Sjis("※［＃U+00E9"), u"※［＃U+00E9", "※［＃U+00E9"},
      {"a lone lead byte decodes to nothing", std::string("a\x81"), u"a\u30FB", "a\x81"},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char16_t> wide(c.copied.size() + 1, u'\xFFFF');
    const size_t units = CopiedTextToUtf16(c.copied.data(), c.copied.size(), wide.data());
    EXPECT_EQ(std::u16string(wide.data(), units), c.utf16);
    EXPECT_EQ(wide[units], 0);
    std::vector<char> narrow(c.copied.size() + 1, '\x7F');
    const size_t bytes = CopiedTextToCodePage(c.copied.data(), c.copied.size(), narrow.data());
    const std::string want = c.codePage == std::string("a\x81") ? c.codePage : Sjis(c.codePage);
    EXPECT_EQ(std::string(narrow.data(), bytes), want);
    EXPECT_EQ(narrow[bytes], 0);
  }
}

// An accent run 〔…〕 with a mark is copied composed, without its brackets; the code page, which
// has none of these letters, holds 〓 for each. With the notes off it is copied as written.
TEST(CopiedText, AccentRunsComposed) {
  struct AccentCase {
    const char* name;
    const char* line;     // UTF-8
    std::u16string utf16; // notes on
    const char* codePage; // UTF-8, notes on
  };
  const AccentCase cases[] = {
      {"every mark", "〔a`e'i^o:n~a&c,o/u_〕", u"\u00E0\u00E9\u00EE\u00F6\u00F1\u00E5\u00E7\u00F8\u016B",
       "〓〓〓〓〓〓〓〓〓"},
      {"capitals", "〔A`E'I^O:N~A&C,O/U_Y'Y:〕",
       u"\u00C0\u00C9\u00CE\u00D6\u00D1\u00C5\u00C7\u00D8\u016A\u00DD\u0178",
       "〓〓〓〓〓〓〓〓〓〓〓"},
      {"ligatures and inverted marks", "〔AE&ae&OE&oe&s&!@?@〕",
       u"\u00C6\u00E6\u0152\u0153\u00DF\u00A1\u00BF", "〓〓〓〓〓〓〓"},
      {"plain letters stand between composed ones", "巴里〔Tre`s chic !〕だ", u"巴里Tr\u00E8s chic !だ",
       "巴里Tr〓s chic !だ"},
      {"a run without a mark stays as it is", "〔it's〕と〔abc〕", u"〔it's〕と〔abc〕",
       "〔it's〕と〔abc〕"},
      {"an unclosed run is text", "〔e'te'", u"〔e'te'", "〔e'te'"},
      {"a mark at the run's start is itself", "〔'e'〕", u"'\u00E9", "'〓"},
      {"beside a gaiji", "※［＃U+00E9］〔e'〕", u"\u00E9\u00E9", "〓〓"},
  };
  for (const AccentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copied = Sjis(c.line);
    std::vector<char16_t> wide(copied.size() + 1);
    size_t units = CopiedTextToUtf16(copied.data(), copied.size(), wide.data());
    EXPECT_EQ(std::u16string(wide.data(), units), c.utf16);
    std::vector<char> narrow(copied.size() + 1);
    size_t bytes = CopiedTextToCodePage(copied.data(), copied.size(), narrow.data());
    EXPECT_EQ(std::string(narrow.data(), bytes), Sjis(c.codePage));
    bytes = CopiedTextToCodePage(copied.data(), copied.size(), narrow.data(), false);
    EXPECT_EQ(std::string(narrow.data(), bytes), copied) << "notes off: as written";
    // The copy's own text keeps the run for these conversions, as it keeps a gaiji's note.
    LineList* list = ListOf({c.line});
    size_t length = 0;
    char* text = ExtractPlainText(list->next, TextOf(list->next), list->next, nullptr, &length, true);
    ASSERT_NE(text, nullptr);
    units = CopiedTextToUtf16(text, length, wide.data());
    EXPECT_EQ(std::u16string(wide.data(), units), c.utf16);
    FreeBlock(text);
    FreeLineList(list);
  }
}

// With the notes switched off the lines are drawn raw, and copied raw: only decoded.
TEST(CopiedText, NotesOffCopiesTheNotationAsWritten) {
  const std::string copied = Sjis("木※［＃U+00E9］と／＼");
  std::vector<char16_t> wide(copied.size() + 1);
  const size_t units = CopiedTextToUtf16(copied.data(), copied.size(), wide.data(), false);
  EXPECT_EQ(std::u16string(wide.data(), units), u"木※［＃U+00E9］と／＼");
  std::vector<char> narrow(copied.size() + 1);
  const size_t bytes = CopiedTextToCodePage(copied.data(), copied.size(), narrow.data(), false);
  EXPECT_EQ(std::string(narrow.data(), bytes), copied);
}

// The copy renders each clipboard format in one block: the code-page text over its own plain
// text, the UTF-16 text below the plain text in the block's upper half. Both give what the
// conversions give into a buffer of their own, over whole corpus texts with their notes.
TEST(CopiedText, ConvertedInTheirOwnBlockAsIntoAnother) {
  const std::string dir = std::string(SENDARA_CORPUS_DIR) + "/aozora/";
  const char* names[] = {"wagahai_wa_neko_789_ruby_5639.txt", "ooka_seidan_50685_ruby_67979.txt"};
  int read = 0;
  for (const char* name : names) {
    CorpusDocument doc(dir + name);
    if (!doc.head) continue;
    ++read;
    ListNode* first = doc.first;
    ListNode* last = doc.last;
    for (const bool notes : {true, false}) {
      size_t n = 0;
      char* text = ExtractPlainText(first, TextOf(first), last, doc.end, &n, notes);
      ASSERT_NE(text, nullptr) << name;
      std::vector<char> codePage(n + 1);
      std::vector<char16_t> utf16(n + 1);
      const size_t bytes = CopiedTextToCodePage(text, n, codePage.data(), notes);
      const size_t units = CopiedTextToUtf16(text, n, utf16.data(), notes);

      const size_t bound = PlainTextBound(first, TextOf(first), last);
      ASSERT_GE(bound, n + 1) << name;
      std::vector<char> block(bound * 2);
      ASSERT_EQ(WritePlainText(block.data() + bound, first, TextOf(first), last, doc.end, notes), n);
      EXPECT_EQ(CopiedTextToUtf16(block.data() + bound, n,
                                  reinterpret_cast<char16_t*>(block.data()), notes),
                units)
          << name;
      EXPECT_EQ(std::memcmp(block.data(), utf16.data(), (units + 1) * sizeof(char16_t)), 0) << name;
      ASSERT_EQ(WritePlainText(block.data(), first, TextOf(first), last, doc.end, notes), n);
      EXPECT_EQ(CopiedTextToCodePage(block.data(), n, block.data(), notes), bytes) << name;
      EXPECT_EQ(std::memcmp(block.data(), codePage.data(), bytes + 1), 0) << name;
      FreeBlock(text);
    }
  }
  if (read == 0) GTEST_SKIP() << "no shared corpus at " << dir;
}

// The length of a text, sixteen bytes at a time, from every alignment, as a byte at a time.
TEST(TextLength, AgreesWithTheByteAtATimeCount) {
  alignas(16) char buffer[96];
  for (size_t shift = 0; shift < 16; ++shift)
    for (size_t length = 0; length < 64; ++length) {
      std::memset(buffer, 'x', sizeof buffer);
      buffer[shift + length] = '\0';
      EXPECT_EQ(TextLength(buffer + shift), length);
      EXPECT_EQ(TextLengthPlain(buffer + shift), length);
    }
}

// The first of a byte, sixteen bytes at a time, from every alignment, in texts of Shift_JIS
// characters (lead bytes all around it), with the byte at every place or nowhere, and beyond the
// range or the terminator too: as a byte at a time.
TEST(FindByte, AgreesWithTheByteAtATimeScan) {
  alignas(16) char buffer[112];
  const char wanted[] = {'\x81', '\x6D', '\x73', '\x5F', '\x0A', '\x1B', '\0'};
  for (const char c : wanted)
    for (size_t shift = 0; shift < 16; ++shift)
      for (size_t length = 0; length < 64; ++length)
        for (size_t at = 0; at <= length; ++at) { // at == length: not in the range
          for (size_t i = 0; i < sizeof buffer; ++i)
            buffer[i] = i % 2 ? '\x40' : '\x82';
          if (c != '\x81') buffer[shift + length + 1] = c; // beyond the end
          if (at < length) buffer[shift + at] = c;
          const char* begin = buffer + shift;
          const char* end = begin + length;
          const char* expected = at < length ? begin + at : nullptr;
          EXPECT_EQ(FindBytePlain(begin, end, c), expected);
          EXPECT_EQ(FindByte(begin, end, c), expected) << c << shift << ' ' << length << ' ' << at;
          if (c == '\0') continue;
          buffer[shift + length] = '\0';
          EXPECT_EQ(FindByteInTextPlain(begin, c), expected);
          EXPECT_EQ(FindByteInText(begin, c), expected) << c << shift << ' ' << length << ' ' << at;
        }
  EXPECT_EQ(FindByte(nullptr, nullptr, 'x'), nullptr);
}

// Two runs of Shift_JIS bytes compared sixteen at a time, from every pair of alignments, the same
// or with one byte changed at every place (a lead byte, its trail, a byte changed in its high bit
// only), and a change just beyond the runs that must not count: as a byte at a time. Each run
// ends its own allocation, so that a read past it is an overrun the address sanitizer reports.
TEST(SameBytes, AgreesWithTheByteAtATimeComparison) {
  const char changes[][2] = {{'\x82', '\x83'}, {'\xA0', '\xA1'}, {'\x82', '\x02'}};
  for (size_t length = 0; length < 50; ++length)
    for (size_t shiftA = 0; shiftA < 16; shiftA += 5)
      for (size_t shiftB = 0; shiftB < 16; shiftB += 3) {
        std::vector<char> a(shiftA + length + 1), b(shiftB + length);
        for (size_t i = 0; i < length; ++i) a[shiftA + i] = b[shiftB + i] = i % 2 ? '\xA0' : '\x82';
        a[shiftA + length] = 'x'; // beyond a's run
        const char* x = a.data() + shiftA;
        const char* y = b.data() + shiftB;
        EXPECT_TRUE(SameBytes(x, y, length));
        EXPECT_TRUE(SameBytesPlain(x, y, length));
        for (size_t at = 0; at < length; ++at)
          for (const auto& change : changes) {
            if (b[shiftB + at] != change[0]) continue;
            b[shiftB + at] = change[1];
            EXPECT_FALSE(SameBytesPlain(x, y, length));
            EXPECT_FALSE(SameBytes(x, y, length))
                << length << ' ' << shiftA << ' ' << shiftB << ' ' << at;
            EXPECT_FALSE(SameBytes(y, x, length));
            b[shiftB + at] = change[0];
          }
      }
  EXPECT_TRUE(SameBytes(nullptr, nullptr, 0));
}
