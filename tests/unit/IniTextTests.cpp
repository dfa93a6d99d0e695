// IniTextHolds finds a value as the profile reader would: in the first section of its name,
// names without regard to case, blanks around names and values not counting.
#include <gtest/gtest.h>

#include <string>

#include "core/storage/IniText.h"

TEST(IniTextTest, FindsValuesAsTheProfileReaderWould) {
  const std::string text = "[text]\r\nTabWidth=4\r\n  KumiMoji = 1 \r\nEmpty=\r\n"
                           "[window]\r\nWindowPosX=10\r\nWindowPosX=99\r\n"
                           "[text]\r\nLate=1\r\n"
                           "[file]\r\nHist1=C:\\\x95\\\\a.txt\r\nCut=12";
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    bool holds;
  };
  const Case cases[] = {
      {"text", "TabWidth", "4", true},
      {"TEXT", "tabwidth", "4", true},
      {"text", "TabWidth", "40", false},
      {"text", "KumiMoji", "1", true},
      {"text", "Empty", "", true},
      {"text", "Missing", "", false},
      {"window", "WindowPosX", "10", true}, // the first line of a key is the one read
      {"window", "WindowPosX", "99", false},
      {"window", "TabWidth", "4", false},
      {"text", "Late", "1", false}, // in a second section of the name
      {"file", "Hist1", "C:\\\x95\\\\a.txt", true},
      {"file", "Cut", "12", true},
      {"file", "Cut", "123", false},
      {"nosuch", "TabWidth", "4", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IniTextHolds(text.data(), text.size(), c.section, c.key, c.value), c.holds)
        << c.section << "/" << c.key << "=" << c.value;
  // A file cut short by a full disk lacks its last value, whole or in part.
  const std::string cut = "[etc]\r\nSaveBookMark=1\r\nSaveLastBookMark=1";
  for (size_t n = 0; n < cut.size(); ++n)
    EXPECT_FALSE(IniTextHolds(cut.data(), n, "etc", "SaveLastBookMark", "1")) << n;
  EXPECT_TRUE(IniTextHolds(cut.data(), cut.size(), "etc", "SaveLastBookMark", "1"));
  EXPECT_FALSE(IniTextHolds(nullptr, 0, "etc", "SaveBookMark", "1"));
}
