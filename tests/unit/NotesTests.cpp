// The note reader: every form of the notation's notes, the broken ones, and the block state
// carried from line to line.
#include <gtest/gtest.h>

#include <string>

#include "Cp932.h"
#include "core/layout/Notes.h"

namespace {

// Checks the note reader by rendering what it returns as text and comparing that with rows written
// out by hand. Each test converts its UTF-8 rows to Shift_JIS first, because a note's ranges are
// byte offsets into the Shift_JIS line. DescribeAll runs the reader and has Describe cut those
// ranges out of the same line, with KindName and EffectName supplying the words the rows use. The
// remaining tests look at fields or return values directly. Most rows stand alone, but the block
// state rows form one sequence in which each starts from the state the row before it left.
const char* KindName(NoteKind k) {
  switch (k) {
  case NoteKind::Line:
    return "line";
  case NoteKind::Forward:
    return "forward";
  case NoteKind::RangeStart:
    return "start";
  case NoteKind::RangeEnd:
    return "end";
  case NoteKind::BlockStart:
    return "block";
  case NoteKind::BlockEnd:
    return "blockend";
  case NoteKind::Gaiji:
    return "gaiji";
  }
  // A kind with no case above ends here. No row expects "?" as a kind, so such a note fails its
  // comparison instead of passing under another name.
  return "?";
}

const char* EffectName(NoteEffect e) {
  switch (e) {
  case NoteEffect::None:
    return "none";
  case NoteEffect::Indent:
    return "indent";
  case NoteEffect::Foot:
    return "foot";
  case NoteEffect::PageBreak:
    return "page";
  case NoteEffect::Heading:
    return "heading";
  case NoteEffect::TateChuYoko:
    return "tcy";
  case NoteEffect::Emphasis:
    return "dots";
  case NoteEffect::Sideline:
    return "sideline";
  case NoteEffect::LeftRuby:
    return "leftruby";
  case NoteEffect::Editorial:
    return "editorial";
  case NoteEffect::Kaeriten:
    return "kaeriten";
  case NoteEffect::Gaiji:
    return "gaiji";
  case NoteEffect::Warichu:
    return "warichu";
  case NoteEffect::Accent:
    return "accent";
  case NoteEffect::Okurigana:
    return "okurigana";
  }
  return "?";
}

// Takes the half-open byte range from b to e. A negative b or an end before the begin gives "-",
// while b equal to e gives an empty string, so a range that is absent and one that is merely empty
// read differently in the result. A begin beyond the line makes substr throw, which fails the
// test.
std::string Part(const std::string& line, int32_t b, int32_t e) {
  if (b < 0 || e < b) return "-";
  return line.substr(static_cast<size_t>(b), static_cast<size_t>(e - b));
}

// kind effect number,second[ L][ S][ W] note => target | quote | text, in the line's bytes.
std::string Describe(const std::string& line, const Note& n) {
  // Both numbers are printed for each note, even where the effect has no use for them. For indents
  // they are the first line's cells and the wrapped lines' cells: ［＃改行天付き、折り返して３字下げ］ gives 0,3 and
  // a plain ［＃３字下げ］ gives 3,3. For dots, sidelines and headings the first number tells the
  // variants apart.
  std::string s = std::string(KindName(n.kind)) + " " + EffectName(n.effect) + " " +
                  std::to_string(n.number) + "," + std::to_string(n.second);
  // The flags are separate bits and are tested one by one, so a note can show more than one
  // letter. The order L, S, W is fixed, and rows must follow it.
  if (n.flags & kNoteLeft) s += " L";
  if (n.flags & kNoteSameLine) s += " S";
  if (n.flags & kNoteWindow) s += " W";
  // In 明治12［＃「12」は縦中横］年 the target is bytes 4 to 6, the note starts at 6 and its quote is 12 to
  // 14. Target and quote both print as 12 though they are different places in the line.
  s += " " + Part(line, n.begin, n.end) + " => " + Part(line, n.targetBegin, n.targetEnd) + " | " +
       Part(line, n.quoteBegin, n.quoteEnd) + " | " + Part(line, n.textBegin, n.textEnd);
  return s;
}

std::string DescribeAll(const std::string& line) {
  LineNotes notes;
  ReadNotes(line.c_str(), notes);
  std::string s;
  for (int32_t i = 0; i < notes.count; ++i) {
    if (i) s += "\n";
    s += Describe(line, notes.items[i]);
    const Note& n = notes.items[i];
    if (n.kind == NoteKind::RangeStart || n.kind == NoteKind::RangeEnd) {
      EXPECT_GE(n.pair, 0);
      EXPECT_LT(n.pair, notes.count);
      if (n.pair >= 0 && n.pair < notes.count) {
        EXPECT_EQ(notes.items[n.pair].pair, i);
      }
    }
  }
  return s;
}

TEST(NotesTest, EveryForm) {
  struct Case {
    const char* line;     // UTF-8
    const char* expected; // UTF-8, one note a line
  } cases[] = {
      // forward references, resolved on the text as drawn: nearest occurrence, across ruby
      {"吾輩は猫である吾輩［＃「吾輩」に傍点］",
       "forward dots 0,0 ［＃「吾輩」に傍点］ => 吾輩 | 吾輩 | -"},
      {"吾輩《わがはい》は猫である［＃「吾輩は」に白ゴマ傍点］",
       "forward dots 1,0 ［＃「吾輩は」に白ゴマ傍点］ => 吾輩《わがはい》は | 吾輩は | -"},
      {"出世《しゆつせ》［＃「出世《しゆつせ》」に丸傍点］",
       "forward dots 2,0 ［＃「出世《しゆつせ》」に丸傍点］ => 出世 | 出世《しゆつせ》 | -"},
      {"猫［＃「猫」の左に白丸傍点］",
       "forward dots 3,0 L ［＃「猫」の左に白丸傍点］ => 猫 | 猫 | -"},
      {"猫［＃「猫」に黒三角傍点］", "forward dots 4,0 ［＃「猫」に黒三角傍点］ => 猫 | 猫 | -"},
      {"猫［＃「猫」に白三角傍点］", "forward dots 5,0 ［＃「猫」に白三角傍点］ => 猫 | 猫 | -"},
      {"猫［＃「猫」に二重丸傍点］", "forward dots 6,0 ［＃「猫」に二重丸傍点］ => 猫 | 猫 | -"},
      {"猫［＃「猫」に蛇の目傍点］", "forward dots 7,0 ［＃「猫」に蛇の目傍点］ => 猫 | 猫 | -"},
      {"猫［＃「猫」にばつ傍点］", "forward dots 8,0 ［＃「猫」にばつ傍点］ => 猫 | 猫 | -"},
      {"猫［＃「猫」に傍線］", "forward sideline 0,0 ［＃「猫」に傍線］ => 猫 | 猫 | -"},
      {"猫［＃「猫」に二重傍線］", "forward sideline 1,0 ［＃「猫」に二重傍線］ => 猫 | 猫 | -"},
      {"猫［＃「猫」に鎖線］", "forward sideline 2,0 ［＃「猫」に鎖線］ => 猫 | 猫 | -"},
      {"猫［＃「猫」に破線］", "forward sideline 3,0 ［＃「猫」に破線］ => 猫 | 猫 | -"},
      {"猫［＃「猫」の左に波線］", "forward sideline 4,0 L ［＃「猫」の左に波線］ => 猫 | 猫 | -"},
      {"第一回［＃「第一回」は大見出し］",
       "forward heading 1,0 ［＃「第一回」は大見出し］ => 第一回 | 第一回 | -"},
      {"一［＃「一」は中見出し］", "forward heading 2,0 ［＃「一」は中見出し］ => 一 | 一 | -"},
      {"上［＃「上」は小見出し］", "forward heading 3,0 ［＃「上」は小見出し］ => 上 | 上 | -"},
      {"上［＃「上」は同行中見出し］本文",
       "forward heading 2,0 S ［＃「上」は同行中見出し］ => 上 | 上 | -"},
      {"上［＃「上」は窓小見出し］本文",
       "forward heading 3,0 W ［＃「上」は窓小見出し］ => 上 | 上 | -"},
      {"明治12［＃「12」は縦中横］年", "forward tcy 0,0 ［＃「12」は縦中横］ => 12 | 12 | -"},
      {"旦那［＃「旦那」の左に「だんな」のルビ］",
       "forward leftruby 0,0 ［＃「旦那」の左に「だんな」のルビ］ => 旦那 | 旦那 | だんな"},
      {"一諸［＃「一諸」は底本では「一緒」］",
       "forward editorial 0,0 ［＃「一諸」は底本では「一緒」］ => 一諸 | 一諸 | 一緒"},
      {"猫［＃「猫」はママ］", "forward editorial 0,0 ［＃「猫」はママ］ => 猫 | 猫 | -"},
      {"猫［＃「猫」に「ママ」の注記］",
       "forward editorial 0,0 ［＃「猫」に「ママ」の注記］ => 猫 | 猫 | ママ"},
      {"猫［＃「猫」は１段階大きな文字］",
       "forward none 0,0 ［＃「猫」は１段階大きな文字］ => 猫 | 猫 | -"},
      {"「ああ」と［＃「「ああ」と」に傍点］",
       "forward dots 0,0 ［＃「「ああ」と」に傍点］ => 「ああ」と | 「ああ」と | -"},
      // a target across another note and a gaiji compares the drawn text
      {"猫［＃注］犬［＃「猫犬」に傍点］",
       "line none 0,0 ［＃注］ => - | - | -\n"
       "forward dots 0,0 ［＃「猫犬」に傍点］ => 猫［＃注］犬 | 猫犬 | -"},
      {"ルビ《るび》［＃ルビの「るぴ」は底本では「るび」］",
       "line editorial 0,0 ［＃ルビの「るぴ」は底本では「るび」］ => - | るぴ | るび"},
      // ranges
      {"［＃傍点］猫［＃傍点終わり］",
       "start dots 0,0 ［＃傍点］ => 猫 | - | -\nend dots 0,0 ［＃傍点終わり］ => 猫 | - | -"},
      {"［＃左に傍点］猫［＃左に傍点終わり］", "start dots 0,0 L ［＃左に傍点］ => 猫 | - | -\n"
                                               "end dots 0,0 L ［＃左に傍点終わり］ => 猫 | - | -"},
      {"［＃中見出し］大岡越前守｜出世《しゆつせ》の事［＃中見出し終わり］",
       "start heading 2,0 ［＃中見出し］ => 大岡越前守｜出世《しゆつせ》の事 | - | -\n"
       "end heading 2,0 ［＃中見出し終わり］ => 大岡越前守｜出世《しゆつせ》の事 | - | -"},
      {"［＃窓大見出し］序［＃窓大見出し終わり］",
       "start heading 1,0 W ［＃窓大見出し］ => 序 | - | -\n"
       "end heading 1,0 W ［＃窓大見出し終わり］ => 序 | - | -"},
      {"［＃縦中横］!?［＃縦中横終わり］", "start tcy 0,0 ［＃縦中横］ => !? | - | -\n"
                                           "end tcy 0,0 ［＃縦中横終わり］ => !? | - | -"},
      {"［＃２段階大きな文字］猫［＃大きな文字終わり］",
       "start none 0,0 ［＃２段階大きな文字］ => 猫 | - | -\n"
       "end none 0,0 ［＃大きな文字終わり］ => 猫 | - | -"},
      {"［＃割り注］注［＃割り注終わり］", "start warichu 0,0 ［＃割り注］ => 注 | - | -\n"
                                           "end warichu 0,0 ［＃割り注終わり］ => 注 | - | -"},
      {"［＃左にルビ付き］旦那［＃左に「だんな」のルビ付き終わり］",
       "start leftruby 0,0 ［＃左にルビ付き］ => 旦那 | - | だんな\n"
       "end leftruby 0,0 ［＃左に「だんな」のルビ付き終わり］ => 旦那 | - | だんな"},
      {"［＃左にルビ付き］猫［＃傍点］犬［＃傍点終わり］［＃左に「ねこいぬ」のルビ付き終わり］",
       "start leftruby 0,0 ［＃左にルビ付き］ => 猫［＃傍点］犬［＃傍点終わり］ | - | ねこいぬ\n"
       "start dots 0,0 ［＃傍点］ => 犬 | - | -\n"
       "end dots 0,0 ［＃傍点終わり］ => 犬 | - | -\n"
       "end leftruby 0,0 ［＃左に「ねこいぬ」のルビ付き終わり］ => 猫［＃傍点］犬［＃傍点終わり］ "
       "| "
       "- | ねこいぬ"},
      // line notes
      {"［＃３字下げ］本文", "line indent 3,3 ［＃３字下げ］ => - | - | -"},
      {"［＃天から１２字下げ］本文", "line indent 12,12 ［＃天から１２字下げ］ => - | - | -"},
      {"［＃二字下げ］本文", "line indent 2,2 ［＃二字下げ］ => - | - | -"},
      {"［＃改行天付き、折り返して３字下げ］本文",
       "line indent 0,3 ［＃改行天付き、折り返して３字下げ］ => - | - | -"},
      {"［＃２字下げ、折り返して３字下げ］本文",
       "line indent 2,3 ［＃２字下げ、折り返して３字下げ］ => - | - | -"},
      {"［＃地付き］署名", "line foot 0,0 ［＃地付き］ => - | - | -"},
      {"本文［＃地から２字上げ］署名", "line foot 2,0 ［＃地から２字上げ］ => - | - | -"},
      {"［＃改ページ］", "line page 0,0 ［＃改ページ］ => - | - | -"},
      {"［＃改丁］", "line page 0,0 ［＃改丁］ => - | - | -"},
      {"［＃改見開き］", "line page 0,0 ［＃改見開き］ => - | - | -"},
      {"［＃改段］", "line page 0,0 ［＃改段］ => - | - | -"},
      {"有［＃レ］朋", "line kaeriten 0,0 ［＃レ］ => - | - | -"},
      {"学［＃一］而", "line kaeriten 0,0 ［＃一］ => - | - | -"},
      {"如［＃（キ）］此", "line okurigana 0,0 ［＃（キ）］ => - | - | キ"},
      {"読［＃（ム）］［＃レ］", "line okurigana 0,0 ［＃（ム）］ => - | - | ム\n"
                                 "line kaeriten 0,0 ［＃レ］ => - | - | -"},
      {"何［＃（）］", "line none 0,0 ［＃（）］ => - | - | -"},
      // figures: hidden, their quote a caption whether or not it stands before them
      {"［＃挿絵（fig01.png、横321×縦450）入る］",
       "line none 0,0 ［＃挿絵（fig01.png、横321×縦450）入る］ => - | - | -"},
      {"表［＃「第１表」のキャプション付きの図（fig52232_01.png、横417×縦328）入る］",
       "line none 0,0 ［＃「第１表」のキャプション付きの図（fig52232_01.png、横417×縦328）入る］ "
       "=> - | - | -"},
      {"凹［＃「凹」の上下反転（fig46247_07.png、横32×縦29）入る］",
       "line none 0,0 ［＃「凹」の上下反転（fig46247_07.png、横32×縦29）入る］ => - | - | -"},
      {"［＃写真］", "line none 0,0 ［＃写真］ => - | - | -"},
      {"［＃「港の風景」の図］", "line none 0,0 ［＃「港の風景」の図］ => - | - | -"},
      {"図［＃「図」に傍点］", "forward dots 0,0 ［＃「図」に傍点］ => 図 | 図 | -"},
      // ends that close nothing: hidden, as unknown notes are
      {"猫［＃傍点終わり］", "line none 0,0 ［＃傍点終わり］ => - | - | -"},
      {"［＃本文終わり］", "line none 0,0 ［＃本文終わり］ => - | - | -"},
      {"［＃終わり］", "line none 0,0 ［＃終わり］ => - | - | -"},
      {"旦那［＃左に「だんな」のルビ付き終わり］",
       "line none 0,0 ［＃左に「だんな」のルビ付き終わり］ => - | - | -"},
      {"［＃字下げ終わり］", "blockend indent 0,0 ［＃字下げ終わり］ => - | - | -"},
      {"何か［＃知らない注記］", "line none 0,0 ［＃知らない注記］ => - | - | -"},
      // blocks
      {"［＃ここから２字下げ］", "block indent 2,2 ［＃ここから２字下げ］ => - | - | -"},
      {"［＃ここから改行天付き、折り返して３字下げ］",
       "block indent 0,3 ［＃ここから改行天付き、折り返して３字下げ］ => - | - | -"},
      {"［＃ここから２字下げ、折り返して３字下げ］",
       "block indent 2,3 ［＃ここから２字下げ、折り返して３字下げ］ => - | - | -"},
      {"［＃ここで字下げ終わり］", "blockend indent 0,0 ［＃ここで字下げ終わり］ => - | - | -"},
      {"［＃ここから地付き］", "block foot 0,0 ［＃ここから地付き］ => - | - | -"},
      {"［＃ここで地付き終わり］", "blockend foot 0,0 ［＃ここで地付き終わり］ => - | - | -"},
      {"［＃ここから地から２字上げ］", "block foot 2,0 ［＃ここから地から２字上げ］ => - | - | -"},
      {"［＃ここで字上げ終わり］", "blockend foot 0,0 ［＃ここで字上げ終わり］ => - | - | -"},
      {"［＃ここから中見出し］", "block heading 2,0 ［＃ここから中見出し］ => - | - | -"},
      {"［＃ここで中見出し終わり］",
       "blockend heading 0,0 ［＃ここで中見出し終わり］ => - | - | -"},
      {"［＃ここから罫囲み］", "block none 0,0 ［＃ここから罫囲み］ => - | - | -"},
      {"［＃ここから４字下げ、罫囲み］", "block indent 4,4 ［＃ここから４字下げ、罫囲み］ => - | - | -"},
      {"［＃ここから罫囲み、２字下げ］", "block indent 2,2 ［＃ここから罫囲み、２字下げ］ => - | - | -"},
      {"［＃ここから割り注］", "block warichu 0,0 ［＃ここから割り注］ => - | - | -"},
      {"［＃ここで割り注終わり］",
       "blockend warichu 0,0 ［＃ここで割り注終わり］ => - | - | -"},
      // gaiji: the ※ and its note, the code where the note gives one
      {"※［＃「木＋靈」、第3水準1-86-29］",
       "gaiji gaiji 0,0 ※［＃「木＋靈」、第3水準1-86-29］ => - | 木＋靈 | 第3水準1-86-29"},
      {"※［＃「てへん＋劣」、第4水準2-13-28］",
       "gaiji gaiji 0,0 ※［＃「てへん＋劣」、第4水準2-13-28］ => - | てへん＋劣 | 第4水準2-13-28"},
      {"※［＃二の字点、1-2-22］",
       "gaiji gaiji 0,0 ※［＃二の字点、1-2-22］ => - | 二の字点 | 1-2-22"},
      {"※［＃「描写」、U+5F45、123-4］",
       "gaiji gaiji 0,0 ※［＃「描写」、U+5F45、123-4］ => - | 描写 | U+5F45"},
      {"※［＃「描写」、123-4］", "gaiji gaiji 0,0 ※［＃「描写」、123-4］ => - | 描写 | -"},
      {"※印［＃注］", "line none 0,0 ［＃注］ => - | - | -"}, // the ※ is not right before it
      // a quote holding brackets: matched by depth
      {"［＃「［」は縦中横］", ""}, // nothing before it to match: broken
      {"［＃ab［＃cd］ef］", "line none 0,0 ［＃ab［＃cd］ef］ => - | - | -"},
      // broken notes are plain text
      {"本文［＃傍点", ""},
      {"［＃傍点］猫", ""},
      {"［＃中見出し］猫", ""},
      {"［＃縦中横］12", ""},
      {"［＃１段階小さな文字］猫", ""},
      {"［＃下付き小文字］2", ""},
      {"H2［＃アラビア数字はすべて下付き小文字］",
       "line none 0,0 ［＃アラビア数字はすべて下付き小文字］ => - | - | -"},
      {"猫［＃「犬」に傍点］", ""},
      {"猫［＃「」に傍点］", ""},
      {"［＃「猫」に傍点］猫", ""}, // the target must come before the note
      {"［＃左にルビ付き］旦那", ""},
      // an end without its ruby, an end of another kind: the start stays broken
      {"［＃左にルビ付き］旦那［＃左にルビ付き終わり］",
       "line none 0,0 ［＃左にルビ付き終わり］ => - | - | -"},
      {"［＃傍点］旦那［＃左に「だんな」のルビ付き終わり］",
       "line none 0,0 ［＃左に「だんな」のルビ付き終わり］ => - | - | -"},
      {"［＃abc［＃def］", "line none 0,0 ［＃def］ => - | - | -"},
      // inside a ruby annotation a note belongs to the ruby
      {"漢字《か［＃注］ん》", ""},
      {"", ""},
      {"［＃", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = Sjis(c.line);
    EXPECT_EQ(DescribeAll(line), Sjis(c.expected));
  }
}

// Each of the 50 repeats adds a forward note and a gaiji, which makes 100 notes with the forward
// ones at even indices. Later notes have many earlier 猫 to choose from, so this also shows that
// the search settles on the closest.
TEST(NotesTest, ManyNotesInOneLine) {
  std::string line;
  for (int i = 0; i < 50; ++i)
    line += Sjis("猫［＃「猫」に傍点］※［＃「木＋靈」、第3水準1-86-29］");
  LineNotes notes;
  ReadNotes(line.c_str(), notes);
  // Stops the test on a wrong count, because the loop below reads items up to index 99.
  ASSERT_EQ(notes.count, 100);
  const std::string cat = Sjis("猫");
  for (int i = 0; i < 100; i += 2) {
    const Note& n = notes.items[i];
    EXPECT_EQ(n.kind, NoteKind::Forward);
    // One kanji is two bytes in Shift_JIS, so the target covers 猫 and nothing more.
    EXPECT_EQ(n.targetEnd - n.targetBegin, 2);
    EXPECT_EQ(line.substr(static_cast<size_t>(n.targetBegin), 2), cat);
    EXPECT_EQ(n.targetEnd, n.begin); // the nearest one, right before it
    EXPECT_EQ(notes.items[i + 1].kind, NoteKind::Gaiji);
  }
  ReadNotes("", notes); // reused: emptied
  EXPECT_EQ(notes.count, 0);
}

// An accent run: its brackets are hidden notes, each composed letter a unit with its code point,
// plain letters no note; none in an annotation, a note, or a run that composes nothing.
TEST(NotesTest, AccentRunsAreUnits) {
  const std::string line = Sjis("巴里〔Tre`s AE&〕");
  LineNotes notes;
  ReadNotes(line.c_str(), notes);
  ASSERT_EQ(notes.count, 4);
  const int32_t open = static_cast<int32_t>(Sjis("巴里").size());
  const struct {
    NoteKind kind;
    int32_t begin, end;
    char32_t cp;
  } want[] = {{NoteKind::Line, open, open + 2, 0},
              {NoteKind::Gaiji, open + 4, open + 6, 0xE8},
              {NoteKind::Gaiji, open + 8, open + 11, 0xC6},
              {NoteKind::Line, open + 11, open + 13, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes.items[i].kind, want[i].kind);
    EXPECT_EQ(notes.items[i].effect, NoteEffect::Accent);
    EXPECT_EQ(notes.items[i].begin, want[i].begin);
    EXPECT_EQ(notes.items[i].end, want[i].end);
    if (want[i].cp) {
      EXPECT_EQ(GaijiOfUnit(line.c_str(), notes.items[i]).cp[0], want[i].cp);
    }
  }
  for (const char* text : {"仏《〔e'〕》", "〔abc〕", "〔e'", "〔〔e'", "［＃〔e'〕］"}) {
    SCOPED_TRACE(text);
    ReadNotes(Sjis(text).c_str(), notes);
    for (int32_t i = 0; i < notes.count; ++i) EXPECT_NE(notes.items[i].effect, NoteEffect::Accent);
  }
  // Beside a range, whose pair indices stay right after the run's notes are merged in.
  const std::string range = Sjis("［＃傍点］〔e'〕猫［＃傍点終わり］");
  ReadNotes(range.c_str(), notes);
  ASSERT_EQ(notes.count, 5);
  EXPECT_EQ(notes.items[0].pair, 4);
  EXPECT_EQ(notes.items[4].pair, 0);
  // A note in a run stays a note, the letters composing around it; a quote 「〔X〕」 names X of a
  // run as the run spells it.
  const std::string inner = Sjis("〔nisi amicitiae&［＃「〔amicitiae&〕」は底本では「amiticiae」］ inimica〕");
  ReadNotes(inner.c_str(), notes);
  ASSERT_EQ(notes.count, 4); // 〔, æ, the editorial note, 〕
  const size_t ae = inner.find("ae&");
  EXPECT_EQ(notes.items[1].begin, static_cast<int32_t>(ae));
  EXPECT_EQ(GaijiOfUnit(inner.c_str(), notes.items[1]).cp[0], 0xE6u);
  EXPECT_EQ(notes.items[2].kind, NoteKind::Forward);
  EXPECT_EQ(notes.items[2].effect, NoteEffect::Editorial);
  EXPECT_EQ(notes.items[2].targetBegin, static_cast<int32_t>(inner.find("amicitiae&")));
  EXPECT_EQ(notes.items[2].targetEnd, static_cast<int32_t>(ae + 3));
  EXPECT_EQ(notes.items[3].kind, NoteKind::Line);
  EXPECT_EQ(notes.items[3].effect, NoteEffect::Accent);
  // Brackets around text that spells no accent are the text's own: 〔注〕 is quoted whole.
  const std::string plain = Sjis("〔注〕［＃「〔注〕」に傍点］");
  ReadNotes(plain.c_str(), notes);
  ASSERT_EQ(notes.count, 1);
  EXPECT_EQ(notes.items[0].targetBegin, 0);
  EXPECT_EQ(notes.items[0].targetEnd, static_cast<int32_t>(Sjis("〔注〕").size()));
}

// A trail byte equal to the first byte of ［ never starts a note.
TEST(NotesTest, StepsWholeCharacters) {
  // 0x81 0x6D as the middle of two characters: 0x88 0x81 (a kanji) then 0x6D 'm'.
  const std::string line = std::string("\x88\x81\x6D\x81\x94", 5) + Sjis("傍点］");
  EXPECT_FALSE(MayHoldNotes("abc"));
  EXPECT_TRUE(MayHoldNotes(line.c_str())); // the quick test is only a filter
  // Bytes 2 to 5 are 81 6D 81 94, which look like ［＃ to a plain byte search. Read by whole
  // characters they are the end of a kanji, an m and a ＃, so no note opens.
  EXPECT_EQ(DescribeAll(line), "");
}

// The break has to be the whole line: text on either side of the note, or a missing closing
// bracket, gives false. ［＃改行天付き］ is there because it starts with the same character as the real
// breaks.
TEST(NotesTest, PageBreakLines) {
  struct Case {
    const char* line;
    bool pageBreak;
  } cases[] = {
      {"［＃改ページ］", true},    {"［＃改丁］", true},          {"［＃改見開き］", true},
      {"［＃改段］", true},        {"［＃改ページ］本文", false}, {"本文［＃改ページ］", false},
      {"［＃改行天付き］", false}, {"［＃改ページ", false},       {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsPageBreakLine(Sjis(c.line).c_str()), c.pageBreak);
  }
}

TEST(NotesTest, BlockStateFromLineToLine) {
  struct Case {
    const char* line;     // UTF-8
    BlockState afterward; // the opening state of the next line
  } cases[] = {
      {"本文", {0, 0, 0, 0}},
      {"［＃ここから２字下げ］", {2, 2, 0, 0}},
      {"本文［＃ここで字下げ終わり］", {2, 2, 0, 0}}, // not alone on its line
      {"［＃ここから地付き］", {2, 2, 0, kBlockFoot}},
      {"［＃ここで地付き終わり］", {2, 2, 0, 0}},
      {"［＃ここで字下げ終わり］", {0, 0, 0, 0}},
      {"［＃ここから改行天付き、折り返して３字下げ］", {0, 3, 0, 0}},
      {"［＃ここから地から３字上げ］", {0, 3, 3, kBlockFoot}},
      {"［＃ここで字上げ終わり］", {0, 3, 0, 0}},
      {"［＃ここから小見出し］", {0, 3, 0, 3 << kBlockHeadingShift}},
      {"［＃ここで小見出し終わり］", {0, 3, 0, 0}},
      {"［＃ここから２字下げ］本文", {0, 3, 0, 0}},
      {"［＃ここから罫囲み］", {0, 3, 0, 0}},
      {"［＃ここから９９９字下げ］", {kMaxNoteCells, kMaxNoteCells, 0, 0}},
      {"［＃ここから２字下げ", {kMaxNoteCells, kMaxNoteCells, 0, 0}},
      // an end with text after it still ends; ideographic spaces before a block note; a bare end
      {"［＃ここで字下げ終わり］後の本文", {0, 0, 0, 0}},
      {"　［＃ここから３字下げ］", {3, 3, 0, 0}},
      {"　　［＃ここで字下げ終わり］", {0, 0, 0, 0}},
      {"［＃ここから中見出し］", {0, 0, 0, 2 << kBlockHeadingShift}},
      {"［＃ここで窓中見出し終わり］　最後に、", {0, 0, 0, 0}},
      {"［＃ここから２字下げ］", {2, 2, 0, 0}},
      {"［＃字下げ終わり］", {0, 0, 0, 0}},
      {"　本文［＃ここから２字下げ］", {0, 0, 0, 0}},
      // a 割り注 block, over a block of another kind
      {"［＃ここから２字下げ］", {2, 2, 0, 0}},
      {"［＃ここから割り注］", {2, 2, 0, kBlockWarichu}},
      {"注の一行目", {2, 2, 0, kBlockWarichu}},
      {"［＃ここで字下げ終わり］", {0, 0, 0, kBlockWarichu}},
      {"［＃ここで割り注終わり］）本文", {0, 0, 0, 0}},
      {"（［＃ここから割り注］", {0, 0, 0, 0}}, // not alone on its line
  };
  uint32_t state = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    state = NextBlockState(state, Sjis(c.line).c_str());
    const BlockState s = UnpackBlockState(state);
    EXPECT_EQ(s.indent, c.afterward.indent);
    EXPECT_EQ(s.wrapIndent, c.afterward.wrapIndent);
    EXPECT_EQ(s.raise, c.afterward.raise);
    // The head's tracking aside: a note ended it on the first line.
    EXPECT_EQ(s.flags & ~(kBlockAfterRule | kBlockBody), c.afterward.flags);
    EXPECT_EQ(PackBlockState(s), state);
  }
}

// The text after a block's end note on its line is drawn outside the block; any other line in the
// state it opens in.
TEST(NotesTest, TheTextAfterABlockEndIsOutsideIt) {
  const uint32_t indent = PackBlockState(BlockState{2, 2, 0, 0});
  const uint32_t heading = PackBlockState(BlockState{0, 0, 0, 2 << kBlockHeadingShift});
  struct Case {
    uint32_t opening;
    const char* line;
    uint32_t drawn;
  } cases[] = {
      {indent, "［＃ここで字下げ終わり］後の本文", 0},
      {indent, "　［＃ここで字下げ終わり］", 0},
      {indent, "［＃字下げ終わり］本文", 0},
      {heading, "［＃ここで窓中見出し終わり］　最後に、", 0},
      {heading, "［＃ここで字下げ終わり］見出し", heading},
      {indent, "本文［＃ここで字下げ終わり］", indent},
      {indent, "［＃ここから３字下げ］", indent}, // a start changes the lines after it only
      {0, "［＃ここで字下げ終わり］", 0},
      {PackBlockState(BlockState{0, 0, 0, kBlockWarichu}), "［＃ここで割り注終わり］）本文", 0},
      {PackBlockState(BlockState{0, 0, 0, kBlockWarichu}), "注",
       PackBlockState(BlockState{0, 0, 0, kBlockWarichu})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(LineBlockState(c.opening, Sjis(c.line).c_str()), c.drawn);
  }
}

// The two-cell repeat mark: ／＼ and ／″＼, whole, before the end given; nothing else.
TEST(NotesTest, RepeatMarks) {
  struct Case {
    const char* text;
    int cut; // bytes the end lies before the text's end
    int bytes;
    bool voiced;
  } cases[] = {
      {"／＼", 0, 4, false}, {"／″＼あ", 0, 6, true}, {"／＼", 1, 0, false}, {"／″＼", 2, 0, true},
      {"／″", 0, 0, true},   {"／／＼", 0, 0, false}, {"＼／", 0, 0, false}, {"", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = Sjis(c.text);
    bool voiced = false;
    // The end is a pointer into the text and may fall inside a character. ／＼ is 4 bytes, so a cut
    // of 1 leaves only half of ＼ and the result is 0.
    EXPECT_EQ(RepeatMarkAt(text.c_str(), text.c_str() + text.size() - c.cut, &voiced), c.bytes);
    // The voiced flag can be set without a complete mark: ／″＼ with a cut of 2 ends after ″ and
    // gives 0 bytes but true. For the other rows that find no mark, the flag's value is left
    // unchecked.
    if (c.bytes > 0 || c.voiced) {
      EXPECT_EQ(voiced, c.voiced);
    }
  }
}

} // namespace
