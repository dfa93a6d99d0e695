// In-process tests of the settings file: defaults, the keys and order of what is written, the
// window placement, reading back, the LOGFONT text, the search history and hostile values.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/Frame.h"
#include "app/View.h"
#include "core/document/List.h"
#include "core/text/SjisChar.h"
#include "settings/Settings.h"
#include "tests/win32/FrameSupport.h"
#include "tests/win32/IniGuard.h"

namespace {

// Literals here must reach the compiler's output as code page 932 bytes, since sizes are checked
// in bytes: 19 one-byte characters and 29 two-byte ones give 19 + 58 = 77.
const char kStartDefault[] =
    ",.､｡、。，．｣」』]}):;?!ﾞﾟ･~・：；？！゛゜‐’”）〕］｝〉》】ｬｭｮゃゅょャュョ";
// Seven two-byte brackets and two one-byte ones, so 16 bytes. The order matters as well as the
// content, because the tests compare the whole string.
const char kEndDefault[] = "「『（｛〔［【([";
// The thirteen numbers follow the member order of LOGFONT, from lfHeight to lfPitchAndFamily, and
// the quoted face name comes last. So 400 is the weight, and 128 is SHIFTJIS_CHARSET.
const char kDefaultFontText[] = "-15,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"";

// Gives each test the settings file under the guard's control, two zeroed view states and a
// placement to load into. Tests write the file with WriteFile, call the settings functions, then
// look either at the state or at the file through Value and FileLines. Two states are needed so
// that a second load can be compared with the first without inheriting anything from it.
class SettingsTest : public ::testing::Test {
protected:
  // A failed assertion here skips the test body, but TearDown still runs. The members therefore
  // start as null or zero, so that TearDown meets no uninitialized pointer or handle.
  void SetUp() override {
    ASSERT_EQ(932u, GetACP()) << "the tests need code page 932: run Wine with LANG=ja_JP.UTF-8";
    ASSERT_TRUE(ini_.Take());
    std::strcpy(path_, ini_.Path());
  }

  // The window goes before the file is restored, so nothing a test created is still alive when the
  // user's own settings come back.
  void TearDown() override {
    Release(a_);
    Release(b_);
    if (window_) DestroyWindow(window_);
    ini_.Restore();
  }

  void Forget() { ini_.Forget(); }
  void WriteFile(const std::string& text) { ini_.Write(text); }

  // The file's lines without blank ones and without CRs.
  std::vector<std::string> FileLines() {
    // Binary mode keeps the CR of each CRLF in the line, which is why it is stripped by hand
    // below. The blank test comes after that, so that a line holding only a CR counts as blank.
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  // The default text "<absent>" tells a missing key from one with an empty value, which comes back
  // as "". The read goes through the same Windows API family as the integers, so quotes around a
  // whole value would be removed; a font value starts with a number and keeps the quotes around
  // its face.
  std::string Value(const char* section, const char* key) {
    char text[1024];
    GetPrivateProfileStringA(section, key, "<absent>", text, sizeof text, path_);
    return text;
  }

  // The pointers are cleared after freeing because a test may release a state itself, as the
  // kinsoku test does, and TearDown then releases it again.
  static void Release(ViewState& s) {
    FreeBlock(s.ConfListStart);
    FreeBlock(s.ConfListEnd);
    s.ConfListStart = s.ConfListEnd = nullptr;
  }

  // A plain top-level window whose placement SaveSettings can take.
  HWND PlacedWindow(int x, int y, int w, int h) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SendaraSettingsTestWindow";
    // The result is ignored on purpose of reuse: when an earlier test in the same process has
    // registered the class, this call fails and CreateWindowA finds the existing class.
    RegisterClassA(&wc);
    // Without WS_VISIBLE the window stays hidden, yet it still has a normal position to report.
    // The handle goes into window_ for TearDown to destroy, so a test should call this once; a
    // second call would overwrite the first handle.
    window_ = CreateWindowA(wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, x, y, w, h, nullptr, nullptr,
                            wc.hInstance, nullptr);
    return window_;
  }

  IniGuard ini_;
  char path_[260] = {};
  ViewState a_{};
  ViewState b_{};
  WINDOWPLACEMENT placement_{};
  HWND window_ = nullptr;
};

// Compares every byte, including those after the end of the face name. A reader that fills in the
// right name but leaves old bytes behind it fails here. LOGFONTA has no padding, so no other bytes
// can differ.
void ExpectDefaultLogFont(const LOGFONTA& lf, const char* what) {
  EXPECT_EQ(0, std::memcmp(&kDefaultLogFont, &lf, sizeof lf)) << what;
}

// The leading @ in the face name is how Windows selects the variant of a font with glyphs turned
// for vertical writing. A negative height asks for a character height of 15 units rather than a
// cell height.
TEST_F(SettingsTest, DefaultLogFontIsTheMinchoVerticalFace) {
  const LOGFONTA& lf = kDefaultLogFont;
  EXPECT_EQ(-15, lf.lfHeight);
  EXPECT_EQ(0, lf.lfWidth);
  EXPECT_EQ(400, lf.lfWeight);
  EXPECT_EQ(SHIFTJIS_CHARSET, lf.lfCharSet);
  EXPECT_EQ(OUT_STRING_PRECIS, lf.lfOutPrecision);
  EXPECT_EQ(CLIP_STROKE_PRECIS, lf.lfClipPrecision);
  EXPECT_EQ(DRAFT_QUALITY, lf.lfQuality);
  EXPECT_EQ(FIXED_PITCH, lf.lfPitchAndFamily);
  EXPECT_STREQ("@ＭＳ 明朝", lf.lfFaceName);
}

TEST_F(SettingsTest, WithoutAFileEverySettingTakesItsDefault) {
  // Leftovers that the load must clear.
  a_.RestorePending = 7;
  a_.Search.current = 3;
  std::strcpy(a_.FilePath, "C:\\old.txt");
  EXPECT_EQ(1, LoadSettings(a_, placement_));
  EXPECT_EQ(0, a_.RestorePending);
  EXPECT_EQ(0, a_.Search.current);
  EXPECT_STREQ("", a_.FilePath);
  EXPECT_EQ(nullptr, a_.Lines);

  ASSERT_NE(nullptr, a_.ConfListStart);
  EXPECT_STREQ(kStartDefault, a_.ConfListStart);
  EXPECT_EQ(77u, std::strlen(a_.ConfListStart));
  ASSERT_NE(nullptr, a_.ConfListEnd);
  EXPECT_STREQ(kEndDefault, a_.ConfListEnd);
  EXPECT_EQ(16u, std::strlen(a_.ConfListEnd));
  EXPECT_EQ(1, a_.Top);
  EXPECT_EQ(0, a_.Left);
  EXPECT_EQ(1, a_.Bottom);
  EXPECT_EQ(0, a_.Right);
  EXPECT_EQ(4, a_.TabWidth);
  EXPECT_EQ(1, a_.KumiMoji);
  // COLORREF is laid out as 0x00BBGGRR, so this is a dark blue with 0x88 in the blue byte. It
  // shows up in the file in decimal, as 8912896.
  EXPECT_EQ(0x880000u, a_.SelectColor);
  EXPECT_EQ(0, a_.Search.FindReturn);
  EXPECT_EQ(0, a_.Search.FindLower);
  COLORREF window = GetSysColor(COLOR_WINDOW);
  EXPECT_EQ(0, a_.TextFont.antiAlias);
  EXPECT_EQ(0u, a_.TextFont.color);
  EXPECT_EQ(window, a_.TextFont.background);
  EXPECT_EQ(14, a_.TextFont.cellSize);
  ExpectDefaultLogFont(a_.TextFont.logFont, "TextLogFont");
  EXPECT_EQ(0, a_.RubyFont.antiAlias);
  EXPECT_EQ(0xAA4030u, a_.RubyFont.color);
  EXPECT_EQ(window, a_.RubyFont.background);
  EXPECT_EQ(7, a_.RubyFont.cellSize);
  ExpectDefaultLogFont(a_.RubyFont.logFont, "RubiLogFont");
  EXPECT_EQ(1, a_.WindowRestore);
  EXPECT_EQ(0, a_.SaveBookMark);
  EXPECT_EQ(1, a_.SaveLastBookMark);
  EXPECT_EQ(64, a_.PictureCache);

  // Windows requires length to hold the structure's size before a placement is used, so the load
  // has to set it although the file has no such key.
  EXPECT_EQ(sizeof placement_, placement_.length);
  EXPECT_EQ(1u, placement_.showCmd);
  EXPECT_EQ(1u, placement_.flags);
  EXPECT_EQ(0, placement_.rcNormalPosition.left);
  EXPECT_EQ(0, placement_.rcNormalPosition.top);
  // As an int, CW_USEDEFAULT has this same value. It is a marker and not a coordinate, so code
  // that computes a width from right minus left must deal with it first.
  EXPECT_EQ(INT_MIN, placement_.rcNormalPosition.right);
  EXPECT_EQ(INT_MIN, placement_.rcNormalPosition.bottom);
}

TEST_F(SettingsTest, SavingDefaultsWritesEveryKeyInTheOrderOfWrites) {
  LoadSettings(a_, placement_);
  a_.WindowRestore = 0; // the placement written is then the file's, here the defaults
  SaveSettings(nullptr, a_);
  // The background default is a system colour and differs between machines, so the expected text
  // is built at run time.
  std::string window = std::to_string(GetSysColor(COLOR_WINDOW));
  // Sections appear in the order in which their first key is written, and keys in write order
  // within a section. A key written later to an existing section is inserted there, not at the end
  // of the file. Because the whole list is compared, an added, missing or moved key fails the
  // test, and a new setting needs its line here.
  std::vector<std::string> expected = {
      "[text]",
      std::string("ConfListStart=") + kStartDefault,
      std::string("ConfListEnd=") + kEndDefault,
      "AntiAlias=0",
      "TextColor=0",
      "BGColor=" + window,
      "TextSize=14",
      "TabWidth=4",
      "KumiMoji=1",
      "SelectColor=8912896",
      "FindReturn=0",
      "FindLower=0",
      std::string("TextLogFont=") + kDefaultFontText,
      "AozoraNotes=1", // written last, into its section
      "[layout]",
      "Top=1",
      "Left=0",
      "Bottom=1",
      "Right=0",
      "[rubi]",
      "AntiAlias=0",
      "RubiColor=11157552",
      "BGColor=" + window,
      "RubiSize=7",
      std::string("RubiLogFont=") + kDefaultFontText,
      "[window]",
      "WindowRestore=0",
      "WindowState=1",
      "WindowFlags=1",
      "WindowPosX=0",
      "WindowPosY=0",
      "WindowWidth=-2147483648",
      "WindowHeight=-2147483648",
      "[file]",
      "Hist1=",
      "Hist2=",
      "Hist3=",
      "Hist4=",
      "Hist5=",
      "Hist6=",
      "Hist7=",
      "Hist8=",
      "Hist9=",
      "[etc]",
      "SaveBookMark=0",
      "SaveLastBookMark=1",
      "PictureCache=64",
  };
  EXPECT_EQ(expected, FileLines());
}

// A null string pointer makes the save skip that key and go on with the others, as TabWidth shows.
// It also shows that loading alone does not put defaults into the file.
TEST_F(SettingsTest, KinsokuStringsAreWrittenOnlyWhenHeld) {
  LoadSettings(a_, placement_);
  Release(a_);
  SaveSettings(nullptr, a_);
  EXPECT_EQ("<absent>", Value("text", "ConfListStart"));
  EXPECT_EQ("<absent>", Value("text", "ConfListEnd"));
  EXPECT_EQ("4", Value("text", "TabWidth"));
}

TEST_F(SettingsTest, WithWindowRestoreTheWindowsCurrentPlacementIsWritten) {
  LoadSettings(a_, placement_);
  HWND w = PlacedWindow(50, 60, 450, 360);
  ASSERT_NE(nullptr, w);
  // The state and flags are taken from Windows rather than written as constants, so only the
  // copying is tested. The position is compared with fixed numbers: left 50 plus width 450 gives
  // 500, and top 60 plus height 360 gives 420.
  WINDOWPLACEMENT actual = {};
  actual.length = sizeof actual;
  ASSERT_TRUE(GetWindowPlacement(w, &actual));
  SaveSettings(w, a_);
  EXPECT_EQ("1", Value("window", "WindowRestore"));
  EXPECT_EQ(std::to_string(actual.showCmd), Value("window", "WindowState"));
  EXPECT_EQ(std::to_string(actual.flags), Value("window", "WindowFlags"));
  EXPECT_EQ("50", Value("window", "WindowPosX"));
  EXPECT_EQ("60", Value("window", "WindowPosY"));
  EXPECT_EQ("500", Value("window", "WindowWidth"));  // the right edge, not the width
  EXPECT_EQ("420", Value("window", "WindowHeight")); // the bottom edge
}

TEST_F(SettingsTest, WindowRestoreZeroKeepsTheStoredPlacement) {
  WriteFile("[window]\r\nWindowRestore=0\r\nWindowState=3\r\nWindowFlags=2\r\nWindowPosX=11\r\n"
            "WindowPosY=22\r\nWindowWidth=333\r\nWindowHeight=444\r\n");
  LoadSettings(a_, placement_);
  EXPECT_EQ(0, a_.WindowRestore);
  // The placement is read whatever WindowRestore says.
  EXPECT_EQ(3u, placement_.showCmd);
  EXPECT_EQ(2u, placement_.flags);
  EXPECT_EQ(11, placement_.rcNormalPosition.left);
  EXPECT_EQ(22, placement_.rcNormalPosition.top);
  EXPECT_EQ(333, placement_.rcNormalPosition.right);
  EXPECT_EQ(444, placement_.rcNormalPosition.bottom);

  // Its edges would be 100, 120, 400 and 320, none of which equals a stored value, so a save that
  // took the window's placement would show in each coordinate.
  HWND w = PlacedWindow(100, 120, 300, 200); // somewhere else entirely
  ASSERT_NE(nullptr, w);
  SaveSettings(w, a_);
  EXPECT_EQ("0", Value("window", "WindowRestore"));
  EXPECT_EQ("3", Value("window", "WindowState"));
  EXPECT_EQ("2", Value("window", "WindowFlags"));
  EXPECT_EQ("11", Value("window", "WindowPosX"));
  EXPECT_EQ("22", Value("window", "WindowPosY"));
  EXPECT_EQ("333", Value("window", "WindowWidth"));
  EXPECT_EQ("444", Value("window", "WindowHeight"));
}

TEST_F(SettingsTest, ASecondLoadReadsBackWhatWasSaved) {
  // Nearly every value differs from its default, so a key that is ignored shows up. The two
  // BGColor values differ by one, which catches a mix-up between the [text] and [rubi] sections.
  WriteFile("[text]\r\nConfListStart=、。」\r\nConfListEnd=「（\r\nTabWidth=8\r\nKumiMoji=0\r\n"
            "SelectColor=255\r\nFindReturn=1\r\nFindLower=1\r\nAntiAlias=2\r\nTextColor=1193046\r\n"
            "BGColor=15790320\r\nTextSize=20\r\n"
            "TextLogFont=-21,0,0,0,700,1,0,0,128,3,2,4,49,\"@ＭＳ ゴシック\"\r\n"
            "[rubi]\r\nAntiAlias=1\r\nRubiColor=65280\r\nBGColor=15790321\r\nRubiSize=9\r\n"
            "RubiLogFont=-10,0,0,0,400,0,1,1,128,1,2,1,1,\"@ＭＳ 明朝\"\r\n"
            "[layout]\r\nTop=2\r\nLeft=3\r\nBottom=4\r\nRight=5\r\n"
            "[window]\r\nWindowRestore=0\r\nWindowState=3\r\nWindowFlags=2\r\nWindowPosX=10\r\n"
            "WindowPosY=20\r\nWindowWidth=610\r\nWindowHeight=520\r\n"
            "[etc]\r\nSaveBookMark=1\r\nSaveLastBookMark=0\r\n");
  LoadSettings(a_, placement_);
  EXPECT_STREQ("、。」", a_.ConfListStart);
  EXPECT_STREQ("「（", a_.ConfListEnd);
  EXPECT_EQ(8, a_.TabWidth);
  EXPECT_EQ(0, a_.KumiMoji);
  EXPECT_EQ(255u, a_.SelectColor);
  EXPECT_EQ(1, a_.Search.FindReturn);
  EXPECT_EQ(1, a_.Search.FindLower);
  EXPECT_EQ(2, a_.TextFont.antiAlias);
  EXPECT_EQ(1193046u, a_.TextFont.color);
  EXPECT_EQ(15790320u, a_.TextFont.background);
  EXPECT_EQ(20, a_.TextFont.cellSize);
  EXPECT_EQ(-21, a_.TextFont.logFont.lfHeight);
  EXPECT_EQ(700, a_.TextFont.logFont.lfWeight);
  EXPECT_EQ(1, a_.TextFont.logFont.lfItalic);
  EXPECT_EQ(49, a_.TextFont.logFont.lfPitchAndFamily);
  EXPECT_STREQ("@ＭＳ ゴシック", a_.TextFont.logFont.lfFaceName);
  EXPECT_EQ(1, a_.RubyFont.antiAlias);
  EXPECT_EQ(65280u, a_.RubyFont.color);
  EXPECT_EQ(15790321u, a_.RubyFont.background);
  EXPECT_EQ(9, a_.RubyFont.cellSize);
  EXPECT_EQ(1, a_.RubyFont.logFont.lfUnderline);
  EXPECT_EQ(2, a_.Top);
  EXPECT_EQ(3, a_.Left);
  EXPECT_EQ(4, a_.Bottom);
  EXPECT_EQ(5, a_.Right);
  EXPECT_EQ(1, a_.SaveBookMark);
  EXPECT_EQ(0, a_.SaveLastBookMark);

  // No window is needed for the placement, because the file set WindowRestore to 0 and the stored
  // one is written again.
  SaveSettings(nullptr, a_);
  WINDOWPLACEMENT second = {};
  LoadSettings(b_, second);
  EXPECT_STREQ(a_.ConfListStart, b_.ConfListStart);
  EXPECT_STREQ(a_.ConfListEnd, b_.ConfListEnd);
  // The comparison covers the whole struct, not just the members kept in the file, so a load that
  // left any other member different would fail as well.
  EXPECT_EQ(0, std::memcmp(&a_.TextFont, &b_.TextFont, sizeof a_.TextFont));
  EXPECT_EQ(0, std::memcmp(&a_.RubyFont, &b_.RubyFont, sizeof a_.RubyFont));
  EXPECT_EQ(0, std::memcmp(&placement_, &second, sizeof second));
  // Member pointers let one loop compare the plain integer settings of both states. A new int32_t
  // setting is compared here only once it is added to this list.
  const int32_t ViewState::*ints[] = {&ViewState::TabWidth,
                                      &ViewState::WindowRestore,
                                      &ViewState::KumiMoji,
                                      &ViewState::SaveBookMark,
                                      &ViewState::SaveLastBookMark,
                                      &ViewState::Left,
                                      &ViewState::Top,
                                      &ViewState::Right,
                                      &ViewState::Bottom};
  for (auto field : ints) EXPECT_EQ(a_.*field, b_.*field);
  EXPECT_EQ(a_.SelectColor, b_.SelectColor);
  EXPECT_EQ(a_.Search.FindReturn, b_.Search.FindReturn);
  EXPECT_EQ(a_.Search.FindLower, b_.Search.FindLower);
}

// Only TextSize is in the file. The ruby size comes from the size just read and not from the fixed
// default 14: 15 / 2 is 7 in integer division.
TEST_F(SettingsTest, RubySizeDefaultsToHalfTheTextSize) {
  WriteFile("[text]\r\nTextSize=15\r\n");
  LoadSettings(a_, placement_);
  EXPECT_EQ(15, a_.TextFont.cellSize);
  EXPECT_EQ(7, a_.RubyFont.cellSize);
}

TEST_F(SettingsTest, IntegersAreConvertedAsThePrivateProfileReaderDoes) {
  struct Case {
    // A key that is present but not numeric gives 0, not the default of 4. Digits are read up to
    // the first other character, so "12abc" gives 12, and a leading zero does not mean octal.
    const char* value;
    int32_t expected;
  } cases[] = {{"abc", 0}, {"12abc", 12}, {"-7", -7}, {"007", 7}, {"2147483647", INT_MAX}};
  for (const Case& c : cases) {
    WriteFile(std::string("[text]\r\nTabWidth=") + c.value + "\r\n");
    LoadSettings(a_, placement_);
    EXPECT_EQ(c.expected, a_.TabWidth) << c.value;
  }
}

// Loading does not clamp, and saving writes the same numbers back. Code that uses these fields
// must therefore expect a tab width of 0 or below, an antialias value outside the usual ones and
// negative margins.
TEST_F(SettingsTest, OutOfRangeValuesAreKeptRawInTheStateAndTheFile) {
  WriteFile(
      "[text]\r\nTabWidth=0\r\nAntiAlias=7\r\n[rubi]\r\nAntiAlias=-3\r\n[layout]\r\nLeft=-100\r\n");
  LoadSettings(a_, placement_);
  EXPECT_EQ(0, a_.TabWidth);
  EXPECT_EQ(7, a_.TextFont.antiAlias);
  EXPECT_EQ(-3, a_.RubyFont.antiAlias);
  EXPECT_EQ(-100, a_.Left);
  SaveSettings(nullptr, a_);
  EXPECT_EQ("0", Value("text", "TabWidth"));
  EXPECT_EQ("7", Value("text", "AntiAlias"));
  EXPECT_EQ("-3", Value("rubi", "AntiAlias"));
  EXPECT_EQ("-100", Value("layout", "Left"));

  WriteFile("[text]\r\nTabWidth=-3\r\n");
  // Loads into the untouched second state, so the -3 can only come from this file.
  LoadSettings(b_, placement_);
  EXPECT_EQ(-3, b_.TabWidth);
}

TEST_F(SettingsTest, LogFontValuesAreUsedWholeOrNotAtAll) {
  // These strings are declared before the table because one case keeps face31.c_str(), which must
  // stay valid while the loop runs. With its terminator, a 31-byte face exactly fills the 32 bytes
  // of lfFaceName.
  std::string longFace(40, 'F');
  std::string face31(31, 'G');
  std::string hugeFace(560, 'H');
  // When isDefault is set, the last three members are ignored and the whole default font is
  // expected. One bad part rejects the value completely: no numbers are kept from a text whose
  // face is missing, empty or too long. For a charset of 384, which is 0x180, the low byte 0x80
  // gives 128.
  struct Case {
    std::string value;
    bool isDefault;
    LONG height;
    BYTE charSet;
    const char* face;
  } cases[] = {
      {"-20,0,0,0,700,0,0,0,128,1,2,1,1,\"@IPA明朝\"", false, -20, 128, "@IPA明朝"},
      {"-15,0,0,0,400,0,0,0,128,1,2,1,\"@ＭＳ 明朝\"", true, 0, 0, nullptr}, // twelve numbers
      {"-15,0,0,0,400,0,0,0,128,1,2,1,1,\"\"", true, 0, 0, nullptr},         // empty face
      {"-15,0,0,0,400,0,0,0,128,1,2,1,1", true, 0, 0, nullptr},              // no face
      {"-18,0,0,0,400,0,0,0,128,1,2,1,1,\"Face\",extra,more", false, -18, 128, "Face"},
      {"-16,0,0,0,400,0,0,0,384,1,2,1,1,\"Face\"", false, -16, 128, "Face"}, // low 8 bits
      {"-16,0,0,0,400,0,0,0,255,1,2,1,1,\"a,b\"", false, -16, 255, "a,b"},   // comma in quotes
      {" +12x,0,0,0,400,0,0,0,128,1,2,1,1,Plain", false, 12, 128, "Plain"},  // atoi reading
      {"-16,0,0,0,400,0,0,0,128,1,2,1,1,\"" + face31 + "\"", false, -16, 128, face31.c_str()},
      {"-16,0,0,0,400,0,0,0,128,1,2,1,1,\"" + longFace + "\"", true, 0, 0, nullptr}, // > 31 bytes
      {"-16,0,0,0,400,0,0,0,128,1,2,1,1,\"" + hugeFace + "\"", true, 0, 0, nullptr}, // cut at 510
      {std::string(600, '1'), true, 0, 0, nullptr},
      {"garbage", true, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    WriteFile("[text]\r\nTextLogFont=" + c.value + "\r\n");
    LOGFONTA lf;
    // Filling with a nonzero pattern exposes any member the reader leaves unwritten, whereas a
    // zeroed structure could pass by luck.
    std::memset(&lf, 0x5A, sizeof lf);
    ReadFontSetting("text", "TextLogFont", lf);
    if (c.isDefault) {
      ExpectDefaultLogFont(lf, c.value.c_str());
      continue;
    }
    EXPECT_EQ(c.height, lf.lfHeight) << c.value;
    EXPECT_EQ(c.charSet, lf.lfCharSet) << c.value;
    EXPECT_STREQ(c.face, lf.lfFaceName) << c.value;
    // Holds for short names too, so the last byte must have been overwritten and cannot still be
    // 0x5A.
    EXPECT_EQ('\0', lf.lfFaceName[LF_FACESIZE - 1]) << c.value;
  }
  // An absent key is the default too.
  WriteFile("[text]\r\n");
  LOGFONTA lf = {};
  ReadFontSetting("text", "TextLogFont", lf);
  ExpectDefaultLogFont(lf, "absent");
}

TEST_F(SettingsTest, LogFontTextRoundTripsWithByteFieldsAsUnsigned) {
  // Every number is nonzero, so a field dropped on the way back would differ from the zeroed
  // target. The charset 255 shows that byte members are written unsigned, not as -1. Bytes behind
  // the face name are zero here, and the final memcmp expects the reader to produce the same.
  LOGFONTA lf = {-24, 3, 900, 900, 700, 1, 1, 1, 255, 3, 2, 4, 49, "@ＭＳ Ｐ明朝"};
  WriteFontSetting("rubi", "RubiLogFont", lf);
  EXPECT_EQ("-24,3,900,900,700,1,1,1,255,3,2,4,49,\"@ＭＳ Ｐ明朝\"", Value("rubi", "RubiLogFont"));
  LOGFONTA back = {};
  ReadFontSetting("rubi", "RubiLogFont", back);
  EXPECT_EQ(0, std::memcmp(&lf, &back, sizeof lf));
}

TEST_F(SettingsTest, LongTextValuesAreCutToWholeCharactersWithinTheBuffer) {
  // The single "a" puts the two-byte characters at odd offsets. A cut at 510 bytes then holds "a",
  // 254 whole characters (508 bytes) and one lead byte, leaving 509 bytes once that is dropped.
  WriteFile("[text]\r\nConfListStart=" + std::string(600, 'x') + "\r\nConfListEnd=a" + [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "あ";
    return s;
  }() + "\r\n");
  LoadSettings(a_, placement_);
  ASSERT_NE(nullptr, a_.ConfListStart);
  EXPECT_EQ(std::string(510, 'x'), a_.ConfListStart);
  ASSERT_NE(nullptr, a_.ConfListEnd);
  // 510 bytes would end in the first byte of a character: that byte is dropped.
  EXPECT_EQ(509u, std::strlen(a_.ConfListEnd));
  int chars = 0;
  // Steps by characters, not bytes, so the count confirms that the string divides into the "a" and
  // 254 whole characters.
  for (const char* p = a_.ConfListEnd; *p; p = NextChar(p)) ++chars;
  EXPECT_EQ(1 + 254, chars);
}

// The comma is an ordinary member of a set, not a separator; the default start set even begins
// with one. Inner spaces belong to the value too.
TEST_F(SettingsTest, KinsokuSetsAreReadWholeWithCommasAndSpaces) {
  WriteFile("[text]\r\nConfListStart=a, b ,c\r\nConfListEnd=「 ,（\r\n");
  LoadSettings(a_, placement_);
  EXPECT_STREQ("a, b ,c", a_.ConfListStart);
  EXPECT_STREQ("「 ,（", a_.ConfListEnd);
}

TEST_F(SettingsTest, ReadingAStringReplacesTheSlotsOldOne) {
  WriteFile("[text]\r\nConfListStart=新\r\n");
  // The slot needs a block from AllocBlock, since it is handed to FreeBlock at the end and the
  // read may put another block in its place. That is why the slot's address is passed. The
  // fallback below takes 5 bytes with its terminator, more than the 4 requested here.
  char* slot = static_cast<char*>(AllocBlock(4));
  std::strcpy(slot, "old");
  ReadStringSetting("text", "ConfListStart", "fallback", &slot);
  EXPECT_STREQ("新", slot);
  ReadStringSetting("text", "Missing", "既定", &slot);
  EXPECT_STREQ("既定", slot);
  FreeBlock(slot);
}

// The index becomes part of the key name, so entry 12 can exist without those before it, and an
// entry never written reads as an empty string.
TEST_F(SettingsTest, FindHistoryEntriesRoundTripUnderTheirIndexes) {
  WriteFindHistoryEntry("検索語", 0);
  WriteFindHistoryEntry("二番目", 12);
  WriteFindHistoryEntry("abcdef", 1);
  EXPECT_EQ("検索語", Value("file", "FindHist0"));
  EXPECT_EQ("二番目", Value("file", "FindHist12"));
  char buffer[512];
  ReadFindHistoryEntry(buffer, sizeof buffer, 0);
  EXPECT_STREQ("検索語", buffer);
  ReadFindHistoryEntry(buffer, sizeof buffer, 12);
  EXPECT_STREQ("二番目", buffer);
  ReadFindHistoryEntry(buffer, sizeof buffer, 3);
  EXPECT_STREQ("", buffer);
  // The size passed includes the terminator, so three bytes of text fit. For the Japanese entry
  // those are 8C 9F 8D; the last is the lead byte of the second character and is dropped, leaving
  // the first character alone.
  char small[4];
  ReadFindHistoryEntry(small, sizeof small, 1);
  EXPECT_STREQ("abc", small);
  ReadFindHistoryEntry(small, sizeof small, 0); // "検索語" cut to 3 bytes ends mid-character
  EXPECT_STREQ("\x8C\x9F", small);
}

// The other tests depend on this path: they read at path_ what the settings functions wrote, so
// both must mean the same file.
TEST_F(SettingsTest, TheFileIsBesideTheExecutable) {
  char module[MAX_PATH];
  GetModuleFileNameA(nullptr, module, sizeof module);
  std::string expected(module);
  expected = expected.substr(0, expected.find_last_of("\\/")) + "\\Sendara.ini";
  EXPECT_EQ(expected, path_);
}

// Every hostile value at once: the program still comes up with its frame, view and fonts, and
// closes writing the file.
TEST_F(SettingsTest, TheProgramStartsNormallyFromAHostileFile) {
  WriteFile("[text]\r\nTabWidth=0\r\nAntiAlias=7\r\nTextSize=-5\r\nBGColor=abc\r\n"
            "TextLogFont=1,2,3,4,5,6,7,8,9,10,11,12,\"x\"\r\nConfListStart=" +
            std::string(600, ',') +
            "\r\n[rubi]\r\nAntiAlias=99\r\nRubiSize=99999\r\nRubiLogFont=-15,0,0,0,400,0,0,0,128,1,"
            "2,1,1,\"" +
            std::string(100, 'Z') +
            "\"\r\n[layout]\r\nTop=-50\r\nLeft=100000\r\nBottom=abc\r\nRight=-1\r\n"
            "[window]\r\nWindowState=0\r\nWindowFlags=77\r\nWindowPosX=abc\r\nWindowPosY=-90000\r\n"
            "WindowWidth=5\r\nWindowHeight=-2147483647\r\n");
  HINSTANCE instance = GetModuleHandleA(nullptr);
  ASSERT_TRUE(EnsureFrameClass());
  WINDOWPLACEMENT placement = {};
  // Uses the program's own state instead of a_, because the view must hand back this very object
  // below. The class has to be registered before the frame is created from it.
  LoadSettings(TheViewState(), placement);
  HWND frame = CreateFrameWindow(instance, SW_SHOWNORMAL, kFrameClassName, "Sendara", &placement);
  ASSERT_NE(nullptr, frame);
  // The stored WindowState is 0, which is SW_HIDE, yet the frame must still be visible.
  EXPECT_TRUE(IsWindowVisible(frame));
  HWND view = ViewWindow(frame);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(&TheViewState(), GetViewState(view));
  EXPECT_NE(nullptr, TheViewState().TextFont.rotated);
  // UpdateWindow sends any pending paint at once, so drawing with a tab width of 0 and a text size
  // of -5 from the file happens inside the test. The move then does the same for a changed window
  // size.
  UpdateWindow(view);
  MoveWindow(frame, 0, 0, 500, 400, TRUE);
  UpdateWindow(view);
  // SendMessageA returns only after the close has been handled, so the file can be read straight
  // afterwards.
  SendMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(frame));
  MSG m;
  // Empties the thread's message queue, so that nothing left by the close, such as a quit message,
  // reaches a later test in this process.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_EQ("0", Value("text", "TabWidth"));
  EXPECT_EQ("7", Value("text", "AntiAlias"));
}

// A stored placement off the screen opens on it and stays stored while the window keeps that
// place; once the window is moved, exit writes where it went.
TEST_F(SettingsTest, AnAdjustedPlacementStaysStoredUntilTheWindowMoves) {
  const std::string window = "[window]\r\nWindowRestore=1\r\nWindowState=1\r\nWindowPosX=5000\r\n"
                             "WindowPosY=5000\r\nWindowWidth=5600\r\nWindowHeight=5400\r\n";
  HINSTANCE instance = GetModuleHandleA(nullptr);
  ASSERT_TRUE(EnsureFrameClass());
  // The file is written anew for each round, since closing the frame saves over it. The stored
  // window is 600 by 400 at 5000, 5000, a place taken to be beyond the screen.
  for (const bool moved : {false, true}) {
    WriteFile(window);
    WINDOWPLACEMENT placement = {};
    LoadSettings(TheViewState(), placement);
    HWND frame = CreateFrameWindow(instance, SW_SHOWNORMAL, kFrameClassName, "Sendara", &placement);
    ASSERT_NE(nullptr, frame);
    RECT shown;
    GetWindowRect(frame, &shown);
    EXPECT_LT(shown.right, 5000) << "the window was left off the screen";
    EXPECT_TRUE(FrameKeepsAdjustedPlacement(frame));
    if (moved) MoveWindow(frame, 40, 50, 500, 400, TRUE);
    // Keeping the stored placement ends as soon as the frame is moved, even though no save has
    // happened yet.
    EXPECT_EQ(FrameKeepsAdjustedPlacement(frame), !moved);
    SendMessageA(frame, WM_CLOSE, 0, 0);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Unmoved, the file keeps 5000 and 5600 although the window was shown elsewhere. Moved, it
    // gets the new left edge 40 and the right edge 40 + 500 = 540.
    EXPECT_EQ(moved ? "40" : "5000", Value("window", "WindowPosX"));
    EXPECT_EQ(moved ? "540" : "5600", Value("window", "WindowWidth"));
  }
}

} // namespace
